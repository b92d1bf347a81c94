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
from roxu._roxu import MODEL, PORT, Robot, Status
from roxu._sim import Sim

__all__ = [
    "Closed",
    "ConnectionRefused",
    "Error",
    "LinkLost",
    "MODEL",
    "NoAnswer",
    "NotAVmb7",
    "PORT",
    "Robot",
    "RoutineError",
    "Sim",
    "Status",
    "WrongPosture",
]
