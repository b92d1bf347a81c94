"""roxu mqtt's figures, measured and printed, never judged: a button press on the broker to its
command in roxu-sim's log against the sender's 100 ms pause, and a status answer to its state
on the broker.

Usage: mqtt_bench.py BUILD_DIR (inside a private network namespace; scripts/bench.sh runs it).
"""
import os
import statistics
import subprocess
import sys
import threading
import time

BUILD = sys.argv[1] if len(sys.argv) > 1 else "build/default"
os.environ.setdefault("ROXU", os.path.join(BUILD, "cli", "roxu"))
os.environ.setdefault("ROXU_SIM", os.path.join(BUILD, "sim", "roxu-sim"))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "mqtt"))
import brokered  # noqa: E402

ADDRESS = "127.0.122.1"
BASE = "roxu/%s/" % ADDRESS
PAUSE_MS = 100.0
PRESSES = 30
BURSTS = 4  # of eight, the most that wait at once
STATUS_SECONDS = 15
VARIABLES = {"battery": "Batt_Rest", "busy": "Wait", "ball": "Pink_Ball", "bone": "ROXUNE",
             "distance": "Distance", "cliff": "Distance_Cliff"}


def now_ms():
    return time.monotonic() * 1000.0


def sim_lines(scratch):
    """(ms, text) of each line roxu-sim logged, on the monotonic clock this script reads."""
    out = []
    for line in scratch.read("sim.log").splitlines():
        stamp, _, text = line.partition(" ")
        try:
            out.append((float(stamp), text))
        except ValueError:
            pass
    return out


def commands(scratch):
    return [(t, c) for t, c in sim_lines(scratch)
            if not c.startswith("#") and not c.startswith("PRINT:")]


class Arrivals:
    """mosquitto_sub on the state topics, each message stamped as it is read."""

    def __init__(self):
        self.seen = []
        self.process = subprocess.Popen(
            ["stdbuf", "-oL", "mosquitto_sub", "-h", ADDRESS, "-t", BASE + "+", "-v"],
            stdout=subprocess.PIPE, text=True)
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.process.stdout:
            self.seen.append((now_ms(), line.rstrip("\n")))

    def stop(self):
        self.process.terminate()
        self.process.wait(10)


def main():
    scratch = brokered.Scratch()
    broker = sim = mqtt = arrivals = publisher = None
    try:
        broker = brokered.Broker(scratch, ADDRESS)
        sim = subprocess.Popen(
            [brokered.ROXU_SIM, ADDRESS, "--timestamps", "--exit-after-seconds", "300"],
            stdout=scratch.file("sim.log"), stderr=subprocess.DEVNULL)
        brokered.wait_until(lambda: brokered.listening(ADDRESS, 21002))
        arrivals = Arrivals()
        mqtt = brokered.Mqtt(scratch, ADDRESS, ["--broker", ADDRESS, "--quiet"])
        brokered.wait_until(lambda: any(l.endswith("availability online")
                                        for _, l in arrivals.seen), 15)
        # One publisher for every press, so that no process start is measured.
        publisher = subprocess.Popen(
            ["mosquitto_pub", "-h", ADDRESS, "-t", BASE + "command/set", "-l"],
            stdin=subprocess.PIPE, text=True)

        def press(name):
            publisher.stdin.write(name + "\n")
            publisher.stdin.flush()

        latencies = []
        for i in range(PRESSES):
            before = len(commands(scratch))
            started = now_ms()
            press("sit" if i % 2 else "stand")
            brokered.wait_until(lambda: len(commands(scratch)) > before, 5, 0.001)
            latencies.append(commands(scratch)[-1][0] - started)
            time.sleep(0.15)
        gaps = []
        for _ in range(BURSTS):
            before = len(commands(scratch))
            for i in range(8):
                press("sit" if i % 2 else "stand")
            brokered.wait_until(lambda: len(commands(scratch)) >= before + 8, 10)
            stamps = [t for t, _ in commands(scratch)[before:before + 8]]
            gaps += [b - a for a, b in zip(stamps, stamps[1:])]
            time.sleep(0.3)
        idle, gap = statistics.median(latencies), statistics.median(gaps)
        print("press to roxu-sim's log, robot idle: median %.1f ms (%.2f of the 100 ms pause)"
              % (idle, idle / PAUSE_MS))
        print("presses back to back: median %.1f ms between commands = %.3f x the 100 ms pause"
              " (aim 1.10 or less)" % (gap, gap / PAUSE_MS))

        # Each state that changed, against the question behind it in roxu-sim's log.
        start = now_ms()
        time.sleep(STATUS_SECONDS)
        questions = [(t, c.split(":")[-1]) for t, c in sim_lines(scratch)
                     if c.startswith("PRINT:")]
        delays = []
        for at, line in list(arrivals.seen):
            topic, _, _ = line.partition(" ")
            leaf = topic[len(BASE):]
            if at < start or leaf not in VARIABLES:
                continue
            asked = [t for t, v in questions if v == VARIABLES[leaf] and t <= at]
            if asked:
                delays.append(at - asked[-1])
        if delays:
            print("status answer to its state on the broker: median %.1f ms, max %.1f ms over %d"
                  " changes (aim 20 ms or less)"
                  % (statistics.median(delays), max(delays), len(delays)))
        else:
            print("status answer to its state on the broker: no change seen")
    finally:
        if publisher:
            publisher.stdin.close()
            publisher.wait(10)
        if mqtt:
            mqtt.interrupt()
        if arrivals:
            arrivals.stop()
        if sim:
            sim.terminate()
            sim.wait(10)
        if broker:
            broker.kill()
        scratch.close()


if __name__ == "__main__":
    main()
