"""The roxu module's figures against roxu's own, measured and printed, never judged: 200
status readings from Python through one link against 200 from `roxu status --watch` through
one link, in the same run against the same roxu-sim (roxu's pauses between readings taken out
at their nominal length, so what its waits overshoot counts against roxu); and the time
`import roxu` adds to Python's start.

Usage: python_bench.py BUILD_DIR (inside a private network namespace; scripts/bench.sh runs it).
"""
import os
import statistics
import subprocess
import sys
import time

BUILD = sys.argv[1] if len(sys.argv) > 1 else "build/default"
ROXU = os.path.join(BUILD, "cli", "roxu")
os.environ.setdefault("ROXU_SIM", os.path.join(BUILD, "sim", "roxu-sim"))
sys.path.insert(0, os.path.join(BUILD, "python"))
import roxu  # noqa: E402

ADDRESS = "127.0.62.1"
STATUSES = 200
# roxu status --watch waits this long between readings; it is taken out of its figure.
WATCH_SECONDS = 0.1
IMPORT_RUNS = 15


def python_statuses():
    """Seconds for STATUSES readings through one Robot, the link already open."""
    with roxu.Robot(ADDRESS) as robot:
        start = time.monotonic()
        for _ in range(STATUSES):
            status = robot.status()
            assert status.battery is not None, "the robot did not answer"
        return time.monotonic() - start


def roxu_statuses():
    """Seconds for STATUSES readings of roxu status --watch, from its first line to its last,
    less the pauses between them."""
    child = subprocess.Popen([ROXU, "-a", ADDRESS, "status", "--watch", str(WATCH_SECONDS)],
                             stdout=subprocess.PIPE, text=True)
    stamps = []
    try:
        for line in child.stdout:
            assert line.startswith("battery="), line
            stamps.append(time.monotonic())
            if len(stamps) == STATUSES + 1:
                break
    finally:
        child.terminate()
        child.wait()
    span = stamps[-1] - stamps[0] - STATUSES * WATCH_SECONDS
    return span


def start_seconds(code):
    runs = []
    for _ in range(IMPORT_RUNS):
        start = time.monotonic()
        subprocess.run([sys.executable, "-c", code], check=True,
                       env=dict(os.environ, PYTHONPATH=os.path.join(BUILD, "python")))
        runs.append(time.monotonic() - start)
    return statistics.median(runs)


def main():
    with roxu.Sim(ADDRESS):
        # Alternately, twice each, so that neither gets the quieter moment of the machine.
        python, shell = [], []
        for _ in range(2):
            python.append(python_statuses())
            shell.append(roxu_statuses())
    p, r = min(python), min(shell)
    print(f"python_bench: {STATUSES} statuses from Python: {p * 1000:.0f} ms "
          f"({p * 1000 / STATUSES:.2f} ms each); from roxu status --watch: {r * 1000:.0f} ms "
          f"({r * 1000 / STATUSES:.2f} ms each, its pauses taken out); ratio {p / r:.3f} "
          f"(aim 1.02 or less)")
    bare = start_seconds("pass")
    imported = start_seconds("import roxu")
    print(f"python_bench: import roxu: {(imported - bare) * 1000:.1f} ms above Python's own "
          f"start of {bare * 1000:.1f} ms (median of {IMPORT_RUNS})")


if __name__ == "__main__":
    main()
