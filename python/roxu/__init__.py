"""The ROXU VMB-7 robot pet from Python.

    import roxu
    with roxu.Robot("192.168.1.23") as robot:
        robot.stand()
        robot.walk("fwd")
        print(robot.status())

The module runs on the same core as the roxu command, its drive and its page, so a command,
a status and a routine behave here as there. Every failure is a roxu.Error.
"""

from roxu._errors import (
    Closed,
    ConnectionRefused,
    Error,
    LinkLost,
    NoAnswer,
    NotAVmb7,
    RoutineError,
    WrongPosture,
)
import collections

from roxu import _roxu
from roxu._roxu import (MODEL, PORT, Robot, Status, Troupe, closest_names, postures,
                        remember)
from roxu._sim import Sim

Action = collections.namedtuple("Action", "name start end")
Action.__doc__ = """A catalogue action: its name, the posture it starts from and the one it
leaves the robot in."""


Found = collections.namedtuple("Found", "address model battery")
Found.__doc__ = """A host that answered the model check: its address, the model it answered
(roxu.MODEL for a robot this module drives) and, for such a robot, its battery (or None)."""


def scan(network=None, timeout=1.0, force=False):
    """Finds robots as roxu scan does: every host of network (a text "A.B.C.D/BITS", or a list
    of them; by default this machine's own networks, each at most a /24) is asked on port
    21002, at most 256 at once, each for timeout seconds, and checked with the model check;
    nothing else is sent. Yields a Found for each host that answered as soon as it has, while
    the others are still being asked, so in the order they answered. The scan starts at the
    first next(); closing the generator, leaving a loop over it early or a Ctrl-C ends it at
    once, every connection closed. More than 1024 addresses want force=True."""
    networks = [] if network is None else [network] if isinstance(network, str) else list(network)
    scanning = _roxu._Scanning(networks, float(timeout), bool(force))
    try:
        for found in scanning:
            yield Found(*found)
    finally:
        scanning.close()


def actions(posture=None, search=None):
    """The catalogue's actions as roxu actions lists them (each posture's in the panel's list
    order), of one posture when given; search keeps the names that hold it, in any case."""
    return [Action(*row) for row in _roxu._actions(posture, search)]

__all__ = [
    "Action",
    "Closed",
    "ConnectionRefused",
    "Error",
    "Found",
    "LinkLost",
    "MODEL",
    "NoAnswer",
    "NotAVmb7",
    "PORT",
    "Robot",
    "RoutineError",
    "Sim",
    "Status",
    "Troupe",
    "WrongPosture",
    "actions",
    "closest_names",
    "postures",
    "remember",
    "scan",
]
