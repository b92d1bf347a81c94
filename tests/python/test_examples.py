"""The scripts of examples/ run against roxu-sim as a reader would run them."""

import csv
import os
import pathlib
import subprocess
import sys

import roxu
from conftest import commands_of, next_address

EXAMPLES = pathlib.Path(__file__).resolve().parent.parent.parent / "examples"
STOP = "PLAY:ACTION:STOP_WALK"


def run_example(name, *arguments):
    return subprocess.run([sys.executable, str(EXAMPLES / name), *arguments],
                          capture_output=True, text=True, timeout=120, env=os.environ)


def test_the_patrol_walks_and_never_leaves_the_robot_walking(address):
    with roxu.Sim(address) as sim:
        result = run_example("patrol.py", address, "3")
        assert result.returncode == 0, result.stderr
        sent = commands_of(sim.log)
        assert sent[:2] == ["PLAY:ACTION:STAND", "PLAY:ACTION:WALK:0:10000"] and STOP in sent
        assert ("ball seen" in result.stdout) == (sent[-1].startswith("PLAY ACTION"))


def test_the_dance_reaches_every_robot_of_the_troupe_alike():
    sims = [roxu.Sim(next_address()) for _ in range(3)]
    try:
        for sim in sims:
            sim.start()
        result = run_example("troupe_dance.py", *(sim.address for sim in sims))
        assert result.returncode == 0, result.stderr
        for sim in sims:
            assert sim.wait_for("PLAY:ACTION:SIT")
        logs = [commands_of(sim.log) for sim in sims]
        assert logs[0] == logs[1] == logs[2] and logs[0][-3:] == [
            "PLAY:ACTION:WALK:0:10000", STOP, "PLAY:ACTION:SIT"]
    finally:
        for sim in sims:
            sim.stop()


def test_the_status_logger_writes_a_row_a_status(address, tmp_path):
    path = tmp_path / "status.csv"
    with roxu.Sim(address):
        result = run_example("status_log.py", address, str(path), "0.2", "3")
    assert result.returncode == 0, result.stderr
    rows = list(csv.DictReader(path.open()))
    assert len(rows) == 3
    assert all(0 <= int(row["battery"]) <= 100 and int(row["distance"]) > 0 for row in rows)
