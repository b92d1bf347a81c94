"""roxu.Sim: the simulated robot, roxu-sim, started for a lesson or a test."""

import os
import pathlib
import shutil
import subprocess
import threading
import time

_NOTE = "# "
_LISTENING = "# listening on "
_START_SECONDS = 10.0
_END_SECONDS = 5.0


def _find_program():
    """roxu-sim: $ROXU_SIM, else the build tree's beside this module, else the installed one."""
    named = os.environ.get("ROXU_SIM")
    if named:
        return named
    here = pathlib.Path(__file__).resolve().parent
    built = here.parent.parent / "sim" / "roxu-sim"
    if built.is_file() and os.access(built, os.X_OK):
        return str(built)
    found = shutil.which("roxu-sim")
    if found:
        return found
    raise FileNotFoundError("roxu-sim is neither installed nor built beside this module "
                            "(ROXU_SIM names it)")


def _switches(options):
    """model=3 -> --model 3, silent=True -> --silent, reset_after=4 -> --reset-after 4."""
    words = []
    for name, value in options.items():
        switch = "--" + name.replace("_", "-")
        if value is True:
            words.append(switch)
        elif value is False or value is None:
            continue
        else:
            words += [switch, str(value)]
    return words


class Sim:
    """roxu-sim on a loopback address, port 21002, as a context manager.

        with roxu.Sim("127.0.0.5", model=3) as sim:
            ...  # a robot at sim.address; what it received in sim.log

    Keyword arguments are roxu-sim's switches (roxu-sim --help): silent=True, model=3,
    reset_after=5, delay=200, ... Leaving the block ends the process.
    """

    def __init__(self, address="127.0.0.1", program=None, **switches):
        self.address = address
        self.program = program or _find_program()
        self.arguments = [self.program, address] + _switches(switches)
        self._process = None
        self._reader = None
        self._lines = []
        self._changed = threading.Condition()

    def start(self):
        """Starts roxu-sim and returns once it listens; RuntimeError when it does not."""
        self._process = subprocess.Popen(self.arguments, stdin=subprocess.DEVNULL,
                                         stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                         text=True, errors="replace")
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()
        if not self._wait(lambda: any(l.startswith(_LISTENING) for l in self._lines)
                          or self._process.poll() is not None, _START_SECONDS) \
                or self._process.poll() is not None:
            problem = self._process.stderr.read() if self._process.poll() is not None else ""
            self.stop()
            raise RuntimeError(f"roxu-sim did not start on {self.address}: {problem.strip()}")
        return self

    def stop(self):
        """Ends roxu-sim (SIGTERM, then SIGKILL after a few seconds) and waits for it."""
        if self._process is None:
            return
        if self._process.poll() is None:
            self._process.terminate()
            try:
                self._process.wait(_END_SECONDS)
            except subprocess.TimeoutExpired:
                self._process.kill()
                self._process.wait()
        self._reader.join(_END_SECONDS)
        self._process.stdout.close()
        self._process.stderr.close()

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        self.stop()
        return False

    @property
    def pid(self):
        """The process id of roxu-sim, or None before start()."""
        return self._process.pid if self._process else None

    @property
    def running(self):
        """Whether roxu-sim still runs."""
        return self._process is not None and self._process.poll() is None

    @property
    def log(self):
        """Every command roxu-sim received so far, one string each, in order."""
        with self._changed:
            return [l for l in self._lines if not l.startswith(_NOTE)]

    @property
    def notes(self):
        """roxu-sim's own notes (connected, closed, reset, ...), without their '# '."""
        with self._changed:
            return [l[len(_NOTE):] for l in self._lines if l.startswith(_NOTE)]

    def clear(self):
        """Forgets what was logged so far."""
        with self._changed:
            self._lines.clear()

    def wait_for(self, command, timeout=5.0):
        """Waits until command is in the log, at most timeout seconds; whether it came."""
        return self._wait(lambda: command in self.log, timeout)

    def _wait(self, ready, timeout):
        deadline = time.monotonic() + timeout
        with self._changed:
            while not ready():
                left = deadline - time.monotonic()
                if left <= 0:
                    return False
                self._changed.wait(left)
            return True

    def _read(self):
        for line in self._process.stdout:
            with self._changed:
                self._lines.append(line.rstrip("\n"))
                self._changed.notify_all()
        with self._changed:
            self._changed.notify_all()
