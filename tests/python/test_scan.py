"""roxu.scan against several roxu-sims of one small network: what it finds and what it sends,
each robot handed out as soon as it answered while a slower one is still being asked, and the
scan ended by closing the generator or by a Ctrl-C, every connection closed, and its waits
leaving the interpreter to other threads."""

import signal
import socket
import subprocess
import sys
import threading
import time

import pytest

import roxu
from conftest import SCAN_NETWORK, scan_address

# Bounds that only a hang reaches; nothing here takes more than a fraction of them.
HANG_SECONDS = 30
# A silent host holds a scan open this long, past any of those bounds: what ends such a scan
# sooner is closing it or a Ctrl-C.
LONG_SCAN_SECONDS = 2 * HANG_SECONDS


def wait_for_note(sim, note):
    deadline = time.monotonic() + HANG_SECONDS
    while note not in sim.notes:
        assert time.monotonic() < deadline, f"{sim.address} never noted {note!r}: {sim.notes}"
        time.sleep(0.02)


def test_scan_finds_what_answers_the_model_check_and_sends_nothing_else():
    with roxu.Sim(scan_address(1)) as robot, roxu.Sim(scan_address(6), model=3) as other, \
            roxu.Sim(scan_address(10), silent=True) as silent:
        found = sorted(roxu.scan(SCAN_NETWORK, timeout=0.5))
        assert [(f.address, f.model) for f in found] == [(scan_address(1), 7), (scan_address(6), 3)]
        assert found[0].battery is not None and found[1].battery is None
        assert robot.log == ["PRINT:%d:RoxuType", "PRINT:%d:Batt_Rest"]
        assert other.log == ["PRINT:%d:RoxuType"]
        assert silent.log == ["PRINT:%d:RoxuType"]
    for network, why in [("192.0.2.0/24", "not a local network"),
                         ("127.0.0.0/16", "want force=True"), ("127.0/8", "")]:
        with pytest.raises(ValueError, match=why):
            next(roxu.scan(network))


def test_each_robot_is_yielded_as_it_answers_and_closing_ends_the_scan():
    # The slow robot has the lower address, and the silent host holds the scan open: a scan
    # that gave its robots only at its end, in address order, would start with the slow one,
    # and only once the silent host's probe ran out.
    with roxu.Sim(scan_address(1), delay=3000) as slow, roxu.Sim(scan_address(3)) as fast, \
            roxu.Sim(scan_address(8), silent=True) as silent:
        scanning = roxu.scan(SCAN_NETWORK, timeout=LONG_SCAN_SECONDS)
        assert next(scanning).address == fast.address
        # The slow robot has been asked its model but has yet to answer, after which it is
        # asked its battery.
        assert slow.wait_for("PRINT:%d:RoxuType")
        assert slow.log == ["PRINT:%d:RoxuType"]
        assert next(scanning).address == slow.address
        assert silent.wait_for("PRINT:%d:RoxuType")
        assert "closed by peer" not in silent.notes

        closing = threading.Thread(target=scanning.close, daemon=True)
        closing.start()
        closing.join(HANG_SECONDS)
        assert not closing.is_alive(), "closing the generator waited for the scan to end"
        wait_for_note(silent, "closed by peer")
        with pytest.raises(StopIteration):
            next(scanning)


def answer_as_a_robot(listener):
    """A robot played by this interpreter: the model check and the battery, on one connection."""
    connection, _ = listener.accept()
    with connection:
        pending = b""
        while data := connection.recv(256):
            pending += data
            while b"\0" in pending:
                message, pending = pending.split(b"\0", 1)
                value = b"7" if message.endswith(b":RoxuType") else b"64"
                connection.sendall(message + b"\0" + value + b"\0")


def test_the_scan_waits_without_the_interpreter_lock():
    # The robot answers from a Python thread: a scan that held the lock while it waited would
    # hear nothing from it until the probe's end.
    with socket.create_server((scan_address(4), roxu.PORT)) as listener:
        robot = threading.Thread(target=answer_as_a_robot, args=(listener,), daemon=True)
        robot.start()
        found = list(roxu.scan(SCAN_NETWORK, timeout=HANG_SECONDS))
        robot.join(HANG_SECONDS)
    assert found == [roxu.Found(scan_address(4), 7, 64)]


CHILD = """
import os, sys, roxu
try:
    for found in roxu.scan(sys.argv[1], timeout=float(sys.argv[2])):
        print(found.address, flush=True)
    print("ended", flush=True)
except KeyboardInterrupt:
    print("interrupted", flush=True)
    os._exit(3)
"""


def test_ctrl_c_ends_a_scan_that_is_waiting_with_every_connection_closed():
    with roxu.Sim(scan_address(2)) as robot, roxu.Sim(scan_address(5), silent=True) as silent:
        child = subprocess.Popen([sys.executable, "-c", CHILD, SCAN_NETWORK,
                                  str(LONG_SCAN_SECONDS)],
                                 stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        try:
            assert child.stdout.readline() == robot.address + "\n"
            assert silent.wait_for("PRINT:%d:RoxuType")
            child.send_signal(signal.SIGINT)
            out, err = child.communicate(timeout=HANG_SECONDS)
        finally:
            if child.poll() is None:
                child.kill()
                child.wait()
        assert (out, child.returncode) == ("interrupted\n", 3), err
        wait_for_note(silent, "closed by peer")
