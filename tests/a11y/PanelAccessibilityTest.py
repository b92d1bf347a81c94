#!/usr/bin/python3
"""The real panel read through AT-SPI, as a screen reader reads it: each window's controls by
role and name, the notice announced while the program waits for the robot, a walk started
through the Action interface and the status line's change arriving as an event.

Usage (inside tests/a11y/atspi-session.sh): PanelAccessibilityTest.py ROXU_PANEL ROXU_SIM
Every wait is bounded; none is measured."""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
import warnings

import pyatspi
from gi.repository import GLib

PANEL = SIM = ""
# A loopback address of its own, so that the test runs beside the others.
ROBOT = "127.0.125.1"
# A bound on each wait, generous for a loaded machine; never a measurement.
WAIT_LIMIT_S = 120
POLL_S = 0.02

ADDRESS_CAPTION = "Enter ROXU's IP Address"
NOTICE_NAME = "Searching for ROXU..."
PANEL_CAPTION = "ROXU VMB-7 Action Player"
WALK_FORWARD = "PLAY:ACTION:WALK:0:10000"

BUTTON = pyatspi.ROLE_PUSH_BUTTON
TEXT = pyatspi.ROLE_TEXT
LABEL = pyatspi.ROLE_LABEL
GROUP = pyatspi.ROLE_PANEL

# (role, name, described): described where the control's own text is terse.
ADDRESS_CONTROLS = [
    (BUTTON, "Connect", True),
    (TEXT, "First part of the robot's address", True),
    (TEXT, "Second part of the robot's address", True),
    (TEXT, "Third part of the robot's address", True),
    (TEXT, "Fourth part of the robot's address", True),
    (LABEL, "IP Address:", False),
]
PANEL_BUTTONS = [
    "Walk forward-left", "Walk forward", "Walk forward-right",
    "Turn left", "Stop walking", "Turn right",
    "Walk back-left", "Walk back", "Walk back-right",
    "Look up-left", "Look up", "Look up-right",
    "Look left", "Look centre", "Look right",
    "Look down-left", "Look down", "Look down-right",
    "Stand", "Sit", "Lie down",
    "Run the stored program", "End the stored program", "Quit",
]
# Status fields: the name, then the field's current text after a comma.
PANEL_STATUS_FIELDS = ["Ball seen", "Bone seen", "Distance", "Cliff distance", "Battery"]
PANEL_OTHERS = [
    (pyatspi.ROLE_COMBO_BOX, "Start posture", True),
    (pyatspi.ROLE_LIST, "Actions", True),
    (GROUP, "Walk", False),
    (GROUP, "Look", False),
    (GROUP, "Program", False),
    (LABEL, "Distance:", False),
    (LABEL, "Start Posture:", False),
    (LABEL, "Click Action to perform:", False),
]
PANEL_CONTROLS = ([(BUTTON, name, True) for name in PANEL_BUTTONS] +
                  [(LABEL, name, True) for name in PANEL_STATUS_FIELDS] + PANEL_OTHERS)

# While the robot walks, the status line reads the battery and then " Performing".
PERFORMING = re.compile(r"^Battery, Power = \d+% Performing$")


def pump():
    context = GLib.MainContext.default()
    while context.pending():
        context.iteration(False)
    time.sleep(POLL_S)


def wait_for(what, condition, describe=None):
    """The first true result of condition(), asked again until the bound runs out. A call that
    fails (an application busy with the robot does not answer the bus) counts as not yet. On
    giving up, describe() says what was seen instead."""
    deadline = time.monotonic() + WAIT_LIMIT_S
    while True:
        try:
            result = condition()
        except GLib.Error:
            result = None
        if result:
            return result
        if time.monotonic() > deadline:
            seen = describe() if describe else ""
            raise AssertionError("gave up waiting for " + what + (": " + seen if seen else ""))
        pump()


def descendants(accessible):
    for child in accessible:
        if child is None:
            continue
        yield child
        yield from descendants(child)


def matches(accessible, role, name):
    if accessible.getRole() != role:
        return False
    if role == LABEL and name in PANEL_STATUS_FIELDS:
        return accessible.name == name or accessible.name.startswith(name + ", ")
    return accessible.name == name


class Events:
    """The events of one type, kept from the moment of listening."""

    def __init__(self, event_type):
        self.seen = []
        self.event_type = event_type
        pyatspi.Registry.registerEventListener(self.on_event, event_type)

    def on_event(self, event):
        # Nothing is asked of the application here: it may be busy with the robot.
        self.seen.append((event.any_data, event.source))

    def close(self):
        pyatspi.Registry.deregisterEventListener(self.on_event, self.event_type)


def live_name(accessible):
    """The name the application gives now; the library's copy may be older than an event."""
    accessible.clear_cache()
    return accessible.name


class PanelAccessibility(unittest.TestCase):
    """One run of the program, in the order a user meets its windows."""

    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.mkdtemp(prefix="roxu-a11y.")
        cls.sim_log_path = os.path.join(cls.scratch, "sim.log")
        # The robot keeps its first two model-check answers back, so that the notice stands
        # while the program waits for the third.
        with open(cls.sim_log_path, "w") as log:
            cls.sim = subprocess.Popen([SIM, ROBOT, "--answer-from", "3"], stdout=log,
                                       stderr=subprocess.STDOUT)
        wait_for("roxu-sim to listen", lambda: "# listening on" in cls.sim_log())
        profile = os.path.join(cls.scratch, "config", "Halvorn Example")
        os.makedirs(profile)
        with open(os.path.join(profile, os.path.basename(PANEL) + ".conf"), "w") as conf:
            conf.write("[Settings]\nIPADDR=%s\n" % ROBOT)
        env = dict(os.environ, XDG_CONFIG_HOME=os.path.join(cls.scratch, "config"))
        cls.panel = subprocess.Popen([PANEL], env=env)
        cls.activations = Events("window:activate")
        cls.renames = Events("object:property-change:accessible-name")

    @classmethod
    def tearDownClass(cls):
        cls.activations.close()
        cls.renames.close()
        for process in (cls.panel, cls.sim):
            if process.poll() is None:
                process.terminate()
                process.wait()
        shutil.rmtree(cls.scratch, ignore_errors=True)

    @classmethod
    def sim_log(cls):
        with open(cls.sim_log_path) as log:
            return log.read()

    def application(self):
        for app in pyatspi.Registry.getDesktop(0):
            if app is not None and app.get_process_id() == self.panel.pid:
                return app
        return None

    def window(self, caption):
        def find():
            if self.panel.poll() is not None:
                raise AssertionError("roxu-panel ended with %d" % self.panel.returncode)
            app = self.application()
            if app is None:
                return None
            for w in app:
                if w is not None and w.getRole() == pyatspi.ROLE_DIALOG and w.name == caption:
                    return w
            return None
        return wait_for("the window " + caption, find)

    def control(self, window, role, name):
        found = [a for a in descendants(window) if matches(a, role, name)]
        self.assertEqual(len(found), 1, "%s %r in %s" % (pyatspi.Role(role), name, window.name))
        return found[0]

    def check_controls(self, window, expected):
        for role, name, described in expected:
            with self.subTest(window=window.name, control=name):
                c = self.control(window, role, name)
                if described:
                    self.assertTrue(c.description, "no description for " + name)
        # Nothing in the window is left for a screen reader to spell out from an empty name.
        for a in descendants(window):
            with self.subTest(window=window.name, unnamed=a.getRoleName()):
                self.assertTrue(a.name, "a %s without a name" % a.getRoleName())
        self.assertEqual(window.childCount, len(expected))

    def press(self, control):
        action = control.queryAction()
        names = [action.getName(i) for i in range(action.nActions)]
        self.assertIn("Press", names, control.name)
        self.assertTrue(action.doAction(names.index("Press")))

    def test_1_address_dialog(self):
        dialog = self.window(ADDRESS_CAPTION)
        self.check_controls(dialog, ADDRESS_CONTROLS)
        # The four parts hold the remembered address.
        parts = [self.control(dialog, role, name).queryText().getText(0, -1)
                 for role, name, _ in ADDRESS_CONTROLS if role == TEXT]
        self.assertEqual(".".join(parts), ROBOT)
        self.press(self.control(dialog, BUTTON, "Connect"))

    def test_2_notice(self):
        # The program answers nothing while it waits for the robot; the notice's name reaches
        # the screen reader with its window's activation.
        wait_for("the notice to be announced",
                 lambda: any(data == NOTICE_NAME for data, _ in self.activations.seen))

    def test_3_panel(self):
        panel = self.window(PANEL_CAPTION)
        self.check_controls(panel, PANEL_CONTROLS)

    def test_4_walk_forward_and_hear_the_status(self):
        panel = self.window(PANEL_CAPTION)
        before = len(self.sim_log())
        renamed_before = len(self.renames.seen)
        self.press(self.control(panel, BUTTON, "Walk forward"))
        wait_for("the robot to be told to walk",
                 lambda: WALK_FORWARD in self.sim_log()[before:].splitlines())
        # The walking robot is busy: the status line's new text arrives as a renaming of the
        # field, which then reads as announced. Each renamed field is read once, soon after.
        heard = []

        def announced():
            while len(heard) < len(self.renames.seen) - renamed_before:
                _, source = self.renames.seen[renamed_before + len(heard)]
                # A call that fails is made again on the next look (wait_for's rule).
                heard.append(live_name(source) if source is not None else None)
            return any(name and PERFORMING.match(name) for name in heard)

        def what_was_heard():
            try:
                status = live_name(self.control(panel, LABEL, "Battery"))
            except GLib.Error as e:
                status = str(e)
            return "renamings %r; the field now %r; the robot heard %r" % (
                heard, status, self.sim_log()[before:].splitlines()[-8:])

        wait_for("the status line to report the walk", announced, what_was_heard)

    def test_5_quit(self):
        panel = self.window(PANEL_CAPTION)
        self.press(self.control(panel, BUTTON, "Quit"))
        wait_for("the program to end", lambda: self.panel.poll() is not None)
        self.assertEqual(self.panel.returncode, 0)


if __name__ == "__main__":
    # pyatspi calls names that newer libatspi marks as old; they work, and say so at each call.
    warnings.simplefilter("ignore", DeprecationWarning)
    PANEL, SIM = sys.argv[1], sys.argv[2]
    unittest.main(argv=sys.argv[:1], verbosity=2, failfast=True)
