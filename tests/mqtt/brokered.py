"""A real MQTT broker (Debian's mosquitto), roxu-sim and roxu mqtt between them, each on a
loopback address of the test's own, and a subscriber that records every message on the broker.
"""
import getpass
import os
import signal
import socket
import subprocess
import tempfile
import time

ROXU = os.environ.get("ROXU", "roxu")
ROXU_SIM = os.environ.get("ROXU_SIM", "roxu-sim")
WIRE_TABLE = os.environ.get("ROXU_WIRE_TABLE", "")
MOSQUITTO = "/usr/sbin/mosquitto"
START_LIMIT = 10.0
# Every process ends by itself should a test die on the way.
SIM_LIFETIME_SECONDS = "300"


def wait_until(done, limit=10.0, step=0.02):
    until = time.monotonic() + limit
    while True:
        value = done()
        if value or time.monotonic() > until:
            return value
        time.sleep(step)


def listening(address, port):
    try:
        with socket.create_connection((address, port), timeout=0.5):
            return True
    except OSError:
        return False


def wire_table():
    """The rows of the wire table: dicts of its columns."""
    rows, names = [], None
    with open(WIRE_TABLE) as f:
        for line in f:
            if line.startswith("#") or not line.strip():
                continue
            cells = [c.strip() for c in line.split("|")]
            if names is None:
                names = cells
            else:
                rows.append(dict(zip(names, cells)))
    return rows


class Scratch:
    """A folder of the test's own and the processes it started, ended at stop()."""

    def __init__(self):
        self._dir = tempfile.TemporaryDirectory(prefix="roxu-mqtt-test-")
        self.dir = self._dir.name
        self._files = []

    def path(self, name):
        return os.path.join(self.dir, name)

    def file(self, name, mode="ab"):
        f = open(self.path(name), mode)
        self._files.append(f)
        return f

    def read(self, name):
        try:
            with open(self.path(name), errors="replace") as f:
                return f.read()
        except FileNotFoundError:
            return ""

    def close(self):
        for f in self._files:
            f.close()
        self._dir.cleanup()


class Broker:
    """mosquitto on address:port, its configuration written for the test: anonymous or with a
    password file, plain or TLS with the given files."""

    def __init__(self, scratch, address, port=1883, users=None, tls=None):
        self.scratch, self.address, self.port = scratch, address, port
        self.process = None
        lines = ["listener %d %s" % (port, address), "persistence false",
                 "user " + getpass.getuser()]
        if users:
            pw = scratch.path("passwords")
            open(pw, "w").close()
            for user, password in users.items():
                subprocess.run(["mosquitto_passwd", "-b", pw, user, password], check=True,
                               capture_output=True)
            lines += ["allow_anonymous false", "password_file " + pw]
        else:
            lines.append("allow_anonymous true")
        if tls:
            lines += ["cafile " + tls["ca"], "certfile " + tls["cert"], "keyfile " + tls["key"]]
        with open(scratch.path("mosquitto.conf"), "w") as f:
            f.write("\n".join(lines) + "\n")
        self.start()

    def start(self):
        self.process = subprocess.Popen(
            [MOSQUITTO, "-c", self.scratch.path("mosquitto.conf")],
            stdout=self.scratch.file("broker.log"), stderr=subprocess.STDOUT)
        if not wait_until(lambda: listening(self.address, self.port), START_LIMIT):
            raise RuntimeError("mosquitto did not listen: " + self.scratch.read("broker.log"))

    def kill(self):
        if self.process and self.process.poll() is None:
            self.process.kill()
            self.process.wait(10)


class Subscriber:
    """mosquitto_sub on every topic, each message a line 'TOPIC PAYLOAD'."""

    def __init__(self, scratch, broker, name="sub.log", extra=()):
        self.scratch, self.name = scratch, name
        self.process = subprocess.Popen(
            ["mosquitto_sub", "-h", broker.address, "-p", str(broker.port), "-t", "#", "-v"]
            + list(extra), stdout=scratch.file(name), stderr=subprocess.STDOUT)
        time.sleep(0.2)

    def messages(self):
        out = []
        for line in self.scratch.read(self.name).splitlines():
            topic, _, payload = line.partition(" ")
            out.append((topic, payload))
        return out

    def on(self, topic):
        return [p for t, p in self.messages() if t == topic]

    def last(self, topic):
        values = self.on(topic)
        return values[-1] if values else None

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            self.process.wait(10)


class Sim:
    def __init__(self, scratch, address):
        self.scratch, self.address, self.process = scratch, address, None
        self.start()

    def start(self):
        self.process = subprocess.Popen(
            [ROXU_SIM, self.address, "--exit-after-seconds", SIM_LIFETIME_SECONDS],
            stdout=self.scratch.file("sim.log"), stderr=subprocess.DEVNULL)
        if not wait_until(lambda: listening(self.address, 21002), START_LIMIT):
            raise RuntimeError("roxu-sim did not listen on " + self.address)

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            self.process.wait(10)

    def commands(self):
        """What the robot got, the status questions and the sim's notes left out."""
        return [l for l in self.scratch.read("sim.log").splitlines()
                if not l.startswith("#") and not l.startswith("PRINT:")]


class Mqtt:
    """roxu -a ADDRESS mqtt --broker ..., its stdout and stderr in files of their own."""

    def __init__(self, scratch, address, args):
        self.scratch = scratch
        self.process = subprocess.Popen(
            [ROXU, "-a", address, "mqtt"] + list(args),
            stdout=scratch.file("roxu.out"), stderr=scratch.file("roxu.err"))

    def out(self):
        return self.scratch.read("roxu.out")

    def err(self):
        return self.scratch.read("roxu.err")

    def interrupt(self):
        self.process.send_signal(signal.SIGINT)
        return self.process.wait(20)

    def stop(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait(10)
