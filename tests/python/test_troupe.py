"""roxu.Troupe, Robot.run and the catalogue against roxu-sim and roxu itself: three robots in
lockstep, a routine played from Python as roxu run plays it, its check and its failures, a
Ctrl-C in the middle of a run, the catalogue as roxu lists it."""

import os
import signal
import subprocess
import sys
import textwrap

import pytest

import roxu
from conftest import commands_of, next_address

ROXU = os.environ.get("ROXU", "roxu")
STOP = "PLAY:ACTION:STOP_WALK"
FWD = "PLAY:ACTION:WALK:0:10000"
GREET_FROM_STAND = "L_PHUMAN.M_GREET.S_HI.stand"

# A routine of every kind of step whose questions do not depend on time.
ROUTINE = textwrap.dedent(f"""\
    # a short dance
    send stand
    repeat 2
      look up
      look down
    end
    play {GREET_FROM_STAND}
    query Batt_Rest
    if battery > 10
      send fwd
    else
      send bwd
    end
    sleep 200
    send stop sit
    """)


def roxu_cli(*words):
    return subprocess.run([ROXU, *words], capture_output=True, text=True, timeout=60)


@pytest.fixture
def three():
    sims = [roxu.Sim(next_address()) for _ in range(3)]
    try:
        for sim in sims:
            sim.start()
        yield sims
    finally:
        for sim in sims:
            sim.stop()


def test_a_troupe_of_three_moves_in_lockstep_and_is_asked_side_by_side(three):
    addresses = [sim.address for sim in three]
    with roxu.Troupe([addresses[0], f"{addresses[1]} bella", (addresses[2], "rex")]) as troupe:
        assert len(troupe) == 3 and troupe.addresses == addresses
        assert troupe.labels == [addresses[0], "bella", "rex"]
        troupe.stand()
        assert troupe.posture == "STAND"
        troupe.walk("fr")
        statuses = troupe.status()
        assert [s.address for s in statuses] == addresses
        assert all(s.busy is True and s.battery is not None for s in statuses)
        assert troupe.query("Batt_Rest") == [s.battery for s in statuses]
        troupe.play(GREET_FROM_STAND)
    expected = ["PLAY:ACTION:STAND", "PLAY:ACTION:WALK:-45:10000",
                "PLAY ACTION " + GREET_FROM_STAND, STOP]
    for sim in three:
        assert sim.wait_for(STOP) and commands_of(sim.log) == expected


def test_a_troupe_opens_whole_or_not_at_all(three):
    one, two, _ = (sim.address for sim in three)
    with roxu.Sim(next_address(), model=3) as odd:
        with pytest.raises(roxu.NotAVmb7) as raised:
            roxu.Troupe([one, odd.address, two])
        assert raised.value.address == odd.address and raised.value.model == 3
    for sim in three:
        assert commands_of(sim.log) == []
    with pytest.raises(ValueError, match="twice"):
        roxu.Troupe([one, one])
    with pytest.raises(ValueError):
        roxu.Troupe(["10.0.1"])


def test_a_routine_plays_from_python_as_roxu_run_plays_it(tmp_path):
    path = tmp_path / "dance.txt"
    path.write_text(ROUTINE)
    logs, traces = [], []
    for way in ("roxu", "python"):
        with roxu.Sim(next_address()) as sim:
            if way == "roxu":
                result = roxu_cli("-a", sim.address, "run", str(path))
                assert result.returncode == 0, result.stderr
                traces.append(result.stdout.splitlines())
            else:
                lines = []
                with roxu.Robot(sim.address) as robot:
                    robot.run(path, trace=lines.append)
                    assert robot.posture == "SIT" and not robot.walking
                traces.append(lines)
            assert sim.wait_for("PLAY:ACTION:SIT")
            logs.append(sim.log)
    assert logs[0] == logs[1]
    assert commands_of(logs[1])[-3:] == [FWD, STOP, "PLAY:ACTION:SIT"]
    # The step lines, but for the value the robot answered and the time a step took.
    assert [line.split(":")[0] for line in traces[0]] == [line.split(":")[0] for line in traces[1]]
    assert len(traces[1]) == 13


def test_a_routine_is_checked_whole_and_from_where_the_robot_is(sim):
    with roxu.Robot(sim.address) as robot:
        with pytest.raises(roxu.RoutineError) as raised:
            robot.run("send stand\nwiggle\nplay NO_SUCH_ACTION\nsleep 5\n")
        lines = [line for line, _ in raised.value.errors]
        assert lines == [2, 3]
        assert "closest names" in raised.value.errors[1][1]
        robot.sit()
        with pytest.raises(roxu.RoutineError, match="starts from STAND, not from SIT"):
            robot.run(f"play {GREET_FROM_STAND}")
        robot.run(f"send stand\nplay {GREET_FROM_STAND}")
    assert sim.wait_for("PLAY ACTION " + GREET_FROM_STAND)
    assert commands_of(sim.log) == ["PLAY:ACTION:SIT", "PLAY:ACTION:STAND",
                                    "PLAY ACTION " + GREET_FROM_STAND]


def test_a_connection_reset_mid_run_raises_link_lost_and_sends_nothing_more(address):
    with roxu.Sim(address, reset_after=4) as sim:
        with roxu.Robot(address) as robot:
            with pytest.raises(roxu.LinkLost) as lost:
                robot.run("send stand\nsend fwd\n" + "look up\nlook down\n" * 5)
            assert lost.value.address == address
            assert lost.value.errors and lost.value.errors[0][0] >= 3
        assert len(commands_of(sim.log)) <= 4


CHILD = """
import os, sys, roxu
robot = roxu.Robot(sys.argv[1])
try:
    robot.run("send fwd\\nsleep 20000\\nsend stop\\n", trace=lambda line: print(line, flush=True))
except KeyboardInterrupt:
    print("interrupted, walking:", robot.walking, flush=True)
    os._exit(3)
"""


def test_ctrl_c_mid_run_stops_the_walk_before_it_is_raised(address):
    with roxu.Sim(address) as sim:
        child = subprocess.Popen([sys.executable, "-c", CHILD, address],
                                 stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        try:
            assert child.stdout.readline() == "step 1, line 1: send fwd: sent\n"
            child.send_signal(signal.SIGINT)
            out, err = child.communicate(timeout=30)
        finally:
            if child.poll() is None:
                child.kill()
                child.wait()
        # The Ctrl-C may come before the sleep starts or in it, which then reports it.
        lines = out.splitlines()
        assert (lines[-1], child.returncode) == ("interrupted, walking: False", 3), err
        assert lines[:-1] in ([], ["step 2, line 2: sleep 20000: interrupted"]), out
        assert sim.wait_for(STOP)
        assert commands_of(sim.log) == [FWD, STOP]


def test_the_catalogue_reads_as_roxu_lists_it():
    postures = [line.split()[0] for line in roxu_cli("postures").stdout.splitlines()]
    assert roxu.postures() == postures and len(postures) == 49
    listed = roxu_cli("actions", "SIT").stdout.splitlines()
    actions = roxu.actions("sit")
    # roxu names every end of an action listed with two ("-> SITH1 or SITH2").
    assert len(actions) == len(listed)
    for action, line in zip(actions, listed):
        name, _, ends = line.partition(" -> ")
        assert action.name == name
        assert action.end in ends.split(" or ") if ends else action.end == action.start
    assert all(a.start == "SIT" for a in actions)
    assert len(roxu.actions()) == 620
    greetings = roxu.actions(search="m_greet.s_hi")
    assert greetings and all("M_GREET.S_HI" in a.name for a in greetings)
    assert roxu.closest_names("L_PHUMAN.M_GREET.S_HO", "STAND")[0].startswith("L_PHUMAN.M_GREET")
    with pytest.raises(ValueError, match="no such posture"):
        roxu.actions("HOVER")


REMEMBER = """
import sys, roxu
print(roxu.remember())
print(roxu.remember(sys.argv[1]))
try:
    roxu.remember("192.168.1.300")
except ValueError as e:
    print(e)
"""


def test_remember_keeps_the_address_where_the_panel_and_roxu_find_it(tmp_path):
    env = dict(os.environ, XDG_CONFIG_HOME=str(tmp_path))
    result = subprocess.run([sys.executable, "-c", REMEMBER, "192.168.001.23"], env=env,
                            capture_output=True, text=True, timeout=60)
    assert result.stdout.splitlines() == [
        "None", "192.168.1.23",
        "192.168.1.300: the fourth number: Please enter an integer between 0 and 255."], \
        result.stderr
    settings = (tmp_path / "Halvorn Example" / "roxu-panel.conf").read_text()
    assert "IPADDR=192.168.1.23" in settings.splitlines()
    shown = subprocess.run([ROXU, "remember"], env=env, capture_output=True, text=True,
                           timeout=60)
    assert shown.stdout == "192.168.1.23\n"
