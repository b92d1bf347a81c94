"""roxu.Robot against roxu-sim: each move's command on the wire, the status and queries, the
posture the commands tell, a robot let go of, and two threads on one robot."""

import threading
import time

import pytest

import roxu
from conftest import commands_of, read_wire_table

GREET_FROM_STAND = "L_PHUMAN.M_GREET.S_HI.stand"
STATUS_QUESTIONS = ["PRINT:%d:Batt_Rest", "PRINT:%d:Wait", "PRINT:%d:Pink_Ball",
                    "PRINT:%d:ROXUNE", "PRINT:%d:Distance", "PRINT:%d:Distance_Cliff"]
STOP = "PLAY:ACTION:STOP_WALK"


def method_call(row):
    """The Robot method that sends a row's command: named after what the command does."""
    send, kind = row["send"], row["kind"]
    if kind == "walk":
        turns = {"left": lambda r: r.turn_left(), "right": lambda r: r.turn_right()}
        return turns.get(send, lambda r: r.walk(send))
    if kind == "look":
        direction = send.split()[1]
        return lambda r: r.look(direction)
    named = {"stop": "stop", "stand": "stand", "sit": "sit", "lie": "lie_down",
             "run": "run_program", "end": "end_program"}
    return lambda r: getattr(r, named[send])()


@pytest.mark.parametrize("way", ["method", "send"])
def test_each_command_reaches_the_robot_as_the_panel_sends_it(sim, way):
    rows = read_wire_table()
    assert len(rows) == 23
    with roxu.Robot(sim.address) as robot:
        for row in rows:
            if way == "method":
                method_call(row)(robot)
            else:
                robot.send(row["send"])
        robot.stop()
    assert sim.wait_for(STOP)
    expected = [row["wire"] for row in rows] + [STOP]
    assert sim.wait_for(expected[-1]) and commands_of(sim.log)[: len(expected)] == expected


def test_send_checks_every_name_before_the_first_goes_out(sim):
    with roxu.Robot(sim.address) as robot:
        with pytest.raises(ValueError, match="wiggle: no such command"):
            robot.send("stand", "wiggle")
        with pytest.raises(ValueError, match="sideways: no such direction"):
            robot.walk("sideways")
        with pytest.raises(ValueError, match="no such direction"):
            robot.look("behind")
        robot.send("sit", "stand")
    assert sim.wait_for("PLAY:ACTION:STAND")
    assert commands_of(sim.log) == ["PLAY:ACTION:SIT", "PLAY:ACTION:STAND"]


def test_status_and_query_ask_the_robot_and_tell_when(sim):
    with roxu.Robot(sim.address) as robot:
        robot.stand()
        before = time.monotonic()
        status = robot.status()
        after = time.monotonic()
        assert 0 <= status.battery <= 100
        assert status.busy is True  # standing up takes a while
        assert status.ball in (True, False) and status.bone in (True, False)
        assert status.distance > 0 and status.cliff > 0
        assert all(before - 0.01 <= t <= after + 0.01 for t in status.answered_at.values())
        assert str(status).startswith(f"battery={status.battery}% busy=yes")
        assert f"{status.battery}%" in status._repr_html_()
        assert robot.query("Batt_Rest") == status.battery
        assert robot.query("NoSuchVariable") == 0  # the interpreter's value of an unset name
        with pytest.raises(ValueError, match="has 60 characters"):
            robot.query("x" * 60)
    assert sim.wait_for("PRINT:%d:NoSuchVariable")
    questions = [line for line in sim.log if line.startswith("PRINT:") and "RoxuType" not in line]
    assert questions == STATUS_QUESTIONS + ["PRINT:%d:Batt_Rest", "PRINT:%d:NoSuchVariable"]


def test_the_posture_follows_the_commands_and_refuses_an_action_from_elsewhere(sim):
    with roxu.Robot(sim.address) as robot:
        assert robot.posture is None
        robot.sit()
        assert robot.posture == "SIT"
        with pytest.raises(roxu.WrongPosture) as refused:
            robot.play(GREET_FROM_STAND)
        assert refused.value.postures == ["SIT"]
        assert "starts from STAND" in str(refused.value)
        robot.stand()
        robot.play(GREET_FROM_STAND)
        with pytest.raises(ValueError, match="no such action"):
            robot.play("L_PHUMAN.M_GREET.S_HO")
        robot.assume_posture("sit")
        assert robot.posture == "SIT"
    assert sim.wait_for("PLAY ACTION " + GREET_FROM_STAND)
    assert commands_of(sim.log) == ["PLAY:ACTION:SIT", "PLAY:ACTION:STAND",
                                    "PLAY ACTION " + GREET_FROM_STAND]


def test_leaving_the_block_stops_a_walking_robot_and_only_then(address):
    with roxu.Sim(address) as sim:
        with roxu.Robot(address) as robot:
            robot.walk("fl")
            assert robot.walking
        assert sim.wait_for(STOP)
        with roxu.Robot(address) as robot:
            robot.walk("bwd")
            robot.stop()
            robot.sit()
        with pytest.raises(roxu.Closed):
            robot.stand()
        assert sim.wait_for("PLAY:ACTION:SIT")
        time.sleep(0.3)  # anything more would follow the sit at once
        assert commands_of(sim.log) == ["PLAY:ACTION:WALK:45:10000", STOP,
                                        "PLAY:ACTION:WALK:-180:10000", STOP, "PLAY:ACTION:SIT"]


def test_two_threads_share_one_robot_one_call_at_a_time(sim):
    statuses, problems = [], []
    with roxu.Robot(sim.address) as robot:
        def work(move):
            try:
                for _ in range(15):
                    statuses.append(robot.status())
                    move(robot)
            except Exception as e:  # noqa: BLE001 - reported below
                problems.append(e)

        threads = [threading.Thread(target=work, args=(m,))
                   for m in (lambda r: r.look("up"), lambda r: r.look("down"))]
        for t in threads:
            t.start()
        for t in threads:
            t.join(60)
    assert problems == [] and len(statuses) == 30
    # Interleaved questions on one connection would take each other's answers.
    assert all(s.battery is not None and s.distance is not None and s.cliff is not None
               for s in statuses)
    assert sim.wait_for("PLAY:ACTION:MOVE.HEAD.FAST:0:-45")
    assert sorted(commands_of(sim.log)) == sorted(["PLAY:ACTION:MOVE.HEAD.FAST:0:45"] * 15 +
                                                  ["PLAY:ACTION:MOVE.HEAD.FAST:0:-45"] * 15)
