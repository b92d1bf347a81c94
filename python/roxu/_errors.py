"""The module's exceptions: one class a kind of failure, all under roxu.Error."""


class Error(Exception):
    """Anything the robot or its link did not do. address is the robot's, where one is meant."""

    address = None


class ConnectionRefused(Error):
    """Nothing answered on the robot's port at that address: no robot there, or it is off."""


class NoAnswer(Error):
    """No answer: nothing took the connection request within its bound, or the connection
    was made but the model check went unanswered."""


class NotAVmb7(Error):
    """The robot answered the model check with another model (in model)."""

    model = None


class WrongPosture(Error):
    """An action that does not start from the posture the robot is in (postures: where it may
    be, by name)."""

    postures = ()


class RoutineError(Error):
    """A routine that does not check, or a step that failed; errors holds (line, text) pairs."""

    errors = ()


class LinkLost(Error):
    """The connection to the robot ended, or a command did not get out. In a run, errors holds
    the (line, text) of the step it stopped at."""

    errors = ()


class Closed(Error):
    """The robot was closed already (its with-block left, or close() called)."""


# They are roxu's: so they are named in tracebacks and help().
for _error in (Error, ConnectionRefused, NoAnswer, NotAVmb7, WrongPosture, RoutineError,
               LinkLost, Closed):
    _error.__module__ = "roxu"
del _error
