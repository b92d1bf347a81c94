"""roxu.Robot and roxu.Sim when things go wrong: a robot that does not open, falls silent or
resets its connection, a Ctrl-C in the middle of a call, and Sim's process at its end."""

import os
import signal
import socket
import subprocess
import sys
import threading

import pytest

import roxu
from conftest import commands_of

STOP = "PLAY:ACTION:STOP_WALK"
FWD = "PLAY:ACTION:WALK:0:10000"


def test_a_silent_robot_leaves_the_status_unanswered(address):
    with roxu.Sim(address, silent_after_check=True):
        with roxu.Robot(address) as robot:
            status = robot.status()
            assert [status.battery, status.busy, status.ball, status.bone, status.distance,
                    status.cliff] == [None] * 6
            assert set(status.answered_at.values()) == {None}
            assert "unknown" in str(status)
            assert robot.query("Wait") is None


@pytest.mark.parametrize("switches, error, model", [
    (None, roxu.ConnectionRefused, None),
    ({"silent": True}, roxu.NoAnswer, None),
    ({"model": 3}, roxu.NotAVmb7, 3),
    ({"close_on_check": True}, roxu.NoAnswer, None),
])
def test_a_robot_that_does_not_open_raises_its_kind(address, switches, error, model):
    def open_robot():
        with pytest.raises(error) as raised:
            roxu.Robot(address)
        assert isinstance(raised.value, roxu.Error)
        assert raised.value.address == address
        if model is not None:
            assert raised.value.model == model and f"model {model}" in str(raised.value)

    if switches is None:
        open_robot()
    else:
        with roxu.Sim(address, **switches) as sim:
            open_robot()
        assert commands_of(sim.log) == []  # nothing but the model check


def test_a_connection_nobody_takes_ends_at_the_timeout_given(address):
    # A listener whose backlog is full: the system drops further connection requests, so a
    # connect waits for its bound, the system's (21 s and more) unless timeout= gives one.
    listener = socket.socket()
    listener.bind((address, 21002))
    listener.listen(0)
    waiting = []
    try:
        for _ in range(8):
            client = socket.socket()
            client.setblocking(False)
            client.connect_ex((address, 21002))
            waiting.append(client)
        outcome = []

        def open_robot():
            try:
                roxu.Robot(address, timeout=0.3)
            except roxu.Error as error:
                outcome.append(error)

        opening = threading.Thread(target=open_robot)
        opening.start()
        opening.join(10)  # far inside the system's bound
        assert not opening.is_alive(), "the timeout did not end the connection request"
        assert len(outcome) == 1 and isinstance(outcome[0], roxu.NoAnswer), outcome
        assert outcome[0].address == address
    finally:
        for client in waiting:
            client.close()
        listener.close()


@pytest.mark.parametrize("timeout, error", [
    (0, ValueError), (-1, ValueError), (float("nan"), ValueError), (3601, ValueError),
    ("1", TypeError),
])
def test_a_timeout_that_cannot_be_is_refused_before_any_connection(address, timeout, error):
    with roxu.Sim(address) as sim:
        with pytest.raises(error):
            roxu.Robot(address, timeout=timeout)
        with pytest.raises(error):
            roxu.Troupe([address], timeout=timeout)
    assert not [note for note in sim.notes if note.startswith("connected")]


def test_a_reset_connection_raises_link_lost_and_stays_down(address):
    with roxu.Sim(address, reset_after=3) as sim:
        robot = roxu.Robot(address)
        with pytest.raises(roxu.LinkLost) as lost:
            for _ in range(5):
                robot.stand()
        assert lost.value.address == address
        with pytest.raises(roxu.LinkLost):
            robot.status()
        with pytest.raises(roxu.LinkLost):
            robot.walk()
        robot.reconnect()  # the sim takes the next connection afresh
        robot.sit()
        robot.close()
        assert sim.wait_for("PLAY:ACTION:SIT")


CHILD = """
import os, sys, roxu
robot = roxu.Robot(sys.argv[1])
robot.walk("fwd")
print("walking", flush=True)
try:
    robot.query("Wait")  # the robot is silent now: the question waits for its answer
    print("answered", flush=True)
except KeyboardInterrupt:
    # Straight out, so that nothing but the call itself can have stopped the walk.
    print("interrupted, walking:", robot.walking, flush=True)
    os._exit(3)
"""


def test_ctrl_c_during_a_call_stops_the_walk_before_it_is_raised(address):
    with roxu.Sim(address, silent_after_check=True) as sim:
        child = subprocess.Popen([sys.executable, "-c", CHILD, address],
                                 stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        try:
            assert child.stdout.readline() == "walking\n"
            assert sim.wait_for("PRINT:%d:Wait")
            child.send_signal(signal.SIGINT)
            out, err = child.communicate(timeout=30)
        finally:
            if child.poll() is None:
                child.kill()
                child.wait()
        assert (out, child.returncode) == ("interrupted, walking: False\n", 3), err
        assert sim.wait_for(STOP)
        assert commands_of(sim.log) == [FWD, STOP]


def own_processes(address):
    """The roxu-sim processes that listen on address."""
    found = []
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open(f"/proc/{entry}/cmdline", "rb") as f:
                    words = f.read().split(b"\0")
            except OSError:
                continue
            if words and words[0].endswith(b"roxu-sim") and address.encode() in words:
                found.append(int(entry))
    return found


def test_sim_starts_and_ends_its_process_and_leaves_none(address):
    with roxu.Sim(address, model=5) as sim:
        assert sim.running and own_processes(address) == [sim.pid]
        assert any(note.startswith("listening on " + address) for note in sim.notes)
        with pytest.raises(roxu.NotAVmb7):
            roxu.Robot(address)
    assert not sim.running and own_processes(address) == []
    with pytest.raises(RuntimeError, match="did not start"):
        roxu.Sim(address, no_such_switch=True).start()
    with pytest.raises(RuntimeError, match="did not start"):
        roxu.Sim("192.0.2.7").start()  # refused by roxu-sim: not a loopback address
    assert own_processes(address) == [] and own_processes("192.0.2.7") == []
