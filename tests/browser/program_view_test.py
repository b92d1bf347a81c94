"""roxu serve's Program view in headless Chromium against roxu-sim on loopback: programs built
from Blockly's blocks and the routine text they make, text to blocks and back, the checker's
errors on their blocks, the open program kept over a reload, the keyboard alone and a finger
that drags blocks together, runs to their end (one that waits for the ball too) or stopped, and
the layouts with axe-core.

Run one case: program_view_test.py ProgramTest.test_round_trip (ctest runs each on its own
loopback address, given as ROXU_TEST_ADDRESS).
"""
import os
import re
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import served  # noqa: E402
from served import wait_until  # noqa: E402

ADDRESS = os.environ.get("ROXU_TEST_ADDRESS", "127.0.122.1")
SHOTS = os.environ.get("ROXU_SCREENSHOTS", "")
AXE = os.environ.get("ROXU_AXE", "")

GIVE_TOUCH = "L_REQ.M_PLYME.S_GIVETOUCH.stand"  # an action that starts from STAND

# Every form of the language, with comments where they may stand, written as the view writes
# it back (two spaces a level).
ROUND_TRIP = [
    "send fwd\nsend bwd\nsend fl\nsend fr\nsend bl\nsend br\nsend left\nsend right\nsend stop\n",
    "send stand\nsend sit\nsend lie\nsend run\nsend end\nsend fwd stop\nsend look up stand\n",
    "look up-left\nlook centre\nlook down-right\n",
    "send stand\nplay %s\nsleep 0\nsleep 3600000\nwait idle\nwait idle 5000\n" % GIVE_TOUCH,
    "say hello there, robot\nquery Battery\n",
    "# a comment on its own\nsend fwd # a note after a step\n#no space after the mark\n",
    "repeat 3\n  send fwd\n  sleep 500\n  send stop\nend\n",
    "while not ball seen\n  send left\nend\nuntil busy\n  sleep 100\nend\n",
    "if ball seen\n  say ball\nend\n",
    "if bone seen # the bone first\n  say bone\nelse if ball seen # then the ball\n  say ball\n"
    "else if distance < 30\n  send stop\nelse # nothing\n  sleep 10\nend # done\n",
    "while battery > 20 and distance >= 15 or cliff != 0\n  send fwd\nend\n",
    "while (battery > 20 or busy) and not (ball seen or bone seen)\n  send fwd\nend\n",
    "until a and (b and c)\nend\n".replace("a", "ball seen").replace("b", "busy")
    .replace("c", "cliff == 1"),
    "while ((ball seen))\n  sleep 1\nend\nwhile var Wait <= -1\n  sleep 1\nend\n",
    "while any ball seen\n  sleep 1\nend\nif all busy\n  sleep 1\nelse if any cliff < 3\n"
    "  sleep 2\nend\n",
    "repeat 2\n  repeat 3\n    if busy\n      while not busy\n        say deep\n      end\n"
    "    end\n  end\nend\n",
    "do spin\ndefine spin # a move of my own\n  send right\n  sleep 300\n  send stop\nend\n"
    "do spin\n",
    # What the language refuses still comes back as it was written.
    "sleep soon\nlook sideways\nwhile battery <\nend\nrepeat 0\nend\nend\nelse\n",
]


def unindented(text):
    return "\n".join(line.strip() for line in text.splitlines() if line.strip()) + "\n"


class ProgramCase(unittest.TestCase):
    phone = False
    sim_args = ()

    def setUp(self):
        self.served = served.Served(ADDRESS, sim_args=self.sim_args)
        self.drivers = []
        self.driver = self.open_browser(phone=self.phone)

    def tearDown(self):
        for driver in self.drivers:
            try:
                driver.quit()
            except Exception:
                pass
        code = self.served.interrupt()
        log = self.served.serve_log()
        self.served.stop()
        self.assertEqual(code, 0, log[-2000:])

    def open_browser(self, **kwargs):
        driver = served.browser(**kwargs)
        self.drivers.append(driver)
        return driver

    def program_url(self):
        return self.served.url.replace("/#key=", "/program#key=")

    def open_view(self, driver=None):
        driver = driver or self.driver
        driver.get(self.program_url())
        self.assertTrue(served.wait_ready(driver), "the Program view never became ready")
        return driver

    def checked(self, driver=None):
        """The checker's answer for the text the view shows now."""
        driver = driver or self.driver
        self.assertTrue(wait_until(lambda: driver.execute_script(
            "return document.documentElement.dataset.checked === 'true'"), 10),
            "the text was never checked")
        return driver.execute_script("return roxuProgram.lastChecked()")

    def load(self, text, driver=None):
        driver = driver or self.driver
        driver.execute_script("roxuProgram.load(arguments[0])", text)
        return driver.execute_script("return roxuProgram.text()")

    def shown_text(self, driver=None):
        return (driver or self.driver).find_element("id", "routine").text + "\n"

    def warnings(self):
        """The warning on each line's block, by the line's text."""
        return self.driver.execute_script("""
            const out = {};
            for (const l of roxuProgram.lines()) {
              const b = roxuProgram.workspace.getBlockById(l.id);
              const icon = b && b.getIcon(Blockly.icons.IconType.WARNING);
              out[l.text.trim()] = icon ? icon.getText() : null;
            }
            return out;""")

    def shoot(self, name, driver=None):
        if SHOTS:
            os.makedirs(SHOTS, exist_ok=True)
            (driver or self.driver).save_screenshot(os.path.join(SHOTS, name + ".png"))


class ProgramTest(ProgramCase):
    def test_blocks_built_through_blockly_make_the_text_and_check(self):
        self.open_view()
        text = self.driver.execute_script("""
            const ws = roxuProgram.workspace;
            ws.clear();
            const make = (type, fields) => {
              const b = ws.newBlock(type);
              for (const [k, v] of Object.entries(fields || {})) b.setFieldValue(v, k);
              b.initSvg(); b.render(); return b;
            };
            const stand = make('roxu_posture', {POSTURE: 'stand'});
            const loop = make('roxu_repeat', {COUNT: 2});
            stand.nextConnection.connect(loop.previousConnection);
            const walk = make('roxu_walk', {DIR: 'fl'});
            loop.getInput('DO').connection.connect(walk.previousConnection);
            const nap = make('roxu_sleep', {MS: 250});
            walk.nextConnection.connect(nap.previousConnection);
            const stop = make('roxu_stop');
            nap.nextConnection.connect(stop.previousConnection);
            const until = make('roxu_loop', {MODE: 'until'});
            loop.nextConnection.connect(until.previousConnection);
            const and = make('roxu_logic', {OP: 'and'});
            until.getInput('COND').connection.connect(and.outputConnection);
            const not = make('roxu_not');
            and.getInput('A').connection.connect(not.outputConnection);
            const busy = make('roxu_busy');
            not.getInput('A').connection.connect(busy.outputConnection);
            const battery = make('roxu_reading', {WHAT: 'battery', OP: '<', N: 15});
            and.getInput('B').connection.connect(battery.outputConnection);
            const look = make('roxu_look', {DIR: 'down'});
            until.getInput('DO').connection.connect(look.previousConnection);
            const play = make('roxu_play', {ACTION: arguments[0]});
            until.nextConnection.connect(play.previousConnection);
            return roxuProgram.text();""", GIVE_TOUCH)
        expected = ("send stand\nrepeat 2\n  send fl\n  sleep 250\n  send stop\nend\n"
                    "until not busy and battery < 15\n  look down\nend\nplay %s\n" % GIVE_TOUCH)
        self.assertEqual(text, expected)
        result = self.checked()
        self.assertEqual(result["errors"], [], result)
        self.assertTrue(result["ok"])
        self.assertEqual(self.shown_text(), expected)
        self.assertIn("no error", self.driver.find_element("id", "check-state").text)

    def test_round_trip(self):
        self.open_view()
        for text in ROUND_TRIP:
            with self.subTest(text=text):
                back = self.load(text)
                self.assertEqual(unindented(back), unindented(text))
                # and the text the view writes is read back the same, indentation and all
                self.assertEqual(self.load(back), back)
        # Spaces are the formatter's: the words and the note stay.
        self.assertEqual(self.load("repeat   2   #  twice\n\n   send   fwd\nend\n"),
                         "repeat 2 #  twice\n  send fwd\nend\n")

    def test_an_error_shows_on_its_block_and_its_line(self):
        self.open_view()
        # Every error of the text, each on its line's block.
        self.load("send fwd\nsleep soon\nrepeat 2\n  look sideways\nend\n")
        result = self.checked()
        self.assertEqual([e["line"] for e in result["errors"]], [2, 4], result)
        self.assertEqual(self.warnings(), {"send fwd": None, "sleep soon": result["errors"][0][
            "message"], "repeat 2": None, "look sideways": result["errors"][1]["message"],
            "end": None})
        # The postures are followed once the text reads: an action from a wrong posture.
        text = "send sit\nsay sitting\nplay %s\n" % GIVE_TOUCH
        self.load(text)
        result = self.checked()
        self.assertFalse(result["ok"], (result, self.shown_text()))
        self.assertEqual([e["line"] for e in result["errors"]], [3], result)
        warnings = self.warnings()
        self.assertIn("STAND", warnings["play " + GIVE_TOUCH])
        self.assertIn("SIT", warnings["play " + GIVE_TOUCH])
        self.assertIsNone(warnings["send sit"])
        self.assertIsNone(warnings["say sitting"])
        marked = self.driver.execute_script(
            "return Array.from(document.querySelectorAll('#routine .error'),"
            " e => Number(e.dataset.line))")
        self.assertEqual(marked, [3])
        self.assertIn("1 error", self.driver.find_element("id", "check-state").text)
        # Mended, the marks go.
        self.load("send stand\nsay standing\nplay %s\n" % GIVE_TOUCH)
        self.assertTrue(self.checked()["ok"])
        self.assertEqual(self.driver.find_elements("css selector", "#routine .error"), [])

    def test_a_play_block_offers_the_actions_from_where_the_robot_may_stand(self):
        self.open_view()
        catalogue = self.driver.execute_async_script("""
            const done = arguments[arguments.length - 1];
            fetch('/api/catalogue', {headers: {'X-Roxu-Key': arguments[0]}})
              .then(r => r.json()).then(done);""", self.served.key)
        starts = {p["name"]: {a[0] for a in p["actions"]} for p in catalogue["postures"]}
        every = set().union(*starts.values())
        self.load("send sit\nsay sitting\nplay L_CONTACT.M_FRONT.S_HOLD.sit\n")
        self.assertTrue(self.checked()["ok"])
        offered = set(self.driver.execute_script("""
            const line = roxuProgram.lines().find(l => l.text.startsWith('play'));
            const block = roxuProgram.workspace.getBlockById(line.id);
            return block.getField('ACTION').getOptions(false).map(o => o[1]);"""))
        self.assertEqual(offered, starts["SIT"])
        self.assertLess(len(offered), len(every))

    def test_undo_and_redo(self):
        self.open_view()
        self.driver.execute_script("""
            const ws = roxuProgram.workspace;
            ws.clear();
            ws.clearUndo();
            const b = ws.newBlock('roxu_stop');
            b.initSvg(); b.render();""")
        self.assertTrue(wait_until(lambda: self.driver.execute_script(
            "return roxuProgram.workspace.getUndoStack().length > 0"), 5))
        self.assertEqual(self.driver.execute_script("return roxuProgram.text()"), "send stop\n")
        served.control(self.driver, "Undo").click()
        self.assertTrue(wait_until(lambda: self.driver.execute_script(
            "return roxuProgram.text()") == "", 5))
        served.control(self.driver, "Redo").click()
        self.assertTrue(wait_until(lambda: self.driver.execute_script(
            "return roxuProgram.text()") == "send stop\n", 5))
        self.assertTrue(wait_until(lambda: self.shown_text() == "send stop\n", 5))

    def test_the_keyboard_alone_moves_among_the_blocks_and_adds_one(self):
        from selenium.webdriver.common.action_chains import ActionChains
        from selenium.webdriver.common.keys import Keys
        self.open_view()
        self.load("send stand\nsend sit\n")
        stand, sit = [l["id"] for l in self.driver.execute_script("return roxuProgram.lines()")]

        def focused():
            """Where the keys go among the blocks: (the area, the block's id) or None."""
            return self.driver.execute_script("""
                const node = Blockly.getFocusManager().getFocusedNode();
                const at = document.activeElement;
                if (!node) return null;
                const area = at.closest('.blocklyFlyout') ? 'flyout' :
                    at.closest('.blocklyToolbox') ? 'toolbox' : 'workspace';
                return [area, node.id || ''];""")

        def press(*keys):
            ActionChains(self.driver).send_keys(*keys).perform()
            return focused()

        # Tab reaches the toolbox, then the blocks, as it reaches the buttons.
        for _ in range(40):
            if press(Keys.TAB) == ["workspace", stand]:
                break
        else:
            self.fail("Tab never reached the first block")
        self.assertEqual(press(Keys.DOWN), ["workspace", sit])
        self.assertEqual(press(Keys.UP), ["workspace", stand])
        # T opens the toolbox, the right arrow goes into a category's blocks, and Enter twice
        # puts the chosen one after the block the keys were on.
        self.assertEqual(press("t")[0], "toolbox")
        press(Keys.RIGHT)
        self.assertTrue(wait_until(lambda: (focused() or [""])[0] == "flyout", 5), focused())
        chosen = focused()[1]
        kind = self.driver.execute_script(
            "return roxuProgram.workspace.getFlyout().getWorkspace().getBlockById(arguments[0])"
            ".type", chosen)
        press(Keys.ENTER)
        press(Keys.ENTER)
        self.assertTrue(wait_until(lambda: len(self.driver.execute_script(
            "return roxuProgram.lines()")) == 3, 5), self.driver.execute_script(
            "return roxuProgram.text()"))
        first, added, last = self.driver.execute_script("""
            return roxuProgram.lines().map(l => [l.text,
              roxuProgram.workspace.getBlockById(l.id).type]);""")
        self.assertEqual((first[0], added[1], last[0]), ("send stand", kind, "send sit"))

    def test_the_view_comes_compressed_and_whole(self):
        import gzip
        import http.client
        self.open_view()
        # What the browser fetched: Blockly came gzip-compressed, a fraction of its size.
        sizes = self.driver.execute_script("""
            const e = performance.getEntriesByType('resource')
              .find((r) => r.name.endsWith('/blockly/blockly.js'));
            return [e.encodedBodySize, e.decodedBodySize];""")
        self.assertLess(sizes[0] * 3, sizes[1], sizes)
        # Each file of the view, compressed, is the file itself.
        for path in ["/program", "/program.js", "/program.css", "/blockly/blockly.js",
                     "/blockly/en.js", "/blockly/keyboard-navigation.js",
                     "/blockly/media/sprites.svg"]:
            bodies = []
            for encoding in ("identity", "gzip"):
                connection = http.client.HTTPConnection(ADDRESS, served.SERVE_PORT, timeout=10)
                connection.request("GET", path, headers={"Accept-Encoding": encoding})
                reply = connection.getresponse()
                self.assertEqual(reply.status, 200, path)
                self.assertEqual(reply.getheader("Content-Encoding"),
                                 "gzip" if encoding == "gzip" else None, path)
                bodies.append(reply.read())
                connection.close()
            self.assertEqual(gzip.decompress(bodies[1]), bodies[0], path)

    def test_a_reload_keeps_the_open_program(self):
        self.open_view()
        text = "send stand\nwhile not ball seen\n  send left\nend\n"
        self.load(text)
        self.driver.refresh()
        self.assertTrue(served.wait_ready(self.driver))
        self.assertEqual(self.driver.execute_script("return roxuProgram.text()"), text)
        self.assertEqual(self.shown_text(), text)

    def test_save_list_and_load_in_another_browser(self):
        self.open_view()
        walk = "send stand\nrepeat 2\n  send fwd\n  sleep 100\n  send stop\nend\n"
        turn = "send left\nsleep 100\nsend stop\n"
        for name, text in (("walk twice", walk), ("turn", turn)):
            self.load(text)
            field = self.driver.find_element("id", "program-name")
            field.clear()
            field.send_keys(name)
            served.control(self.driver, "Save").click()
            self.assertTrue(wait_until(lambda: "Saved as " + name in self.driver.find_element(
                "id", "message").text, 10))
        path = os.path.join(self.served.data_path, "roxu", "programs", "walk twice.roxu")
        with open(path) as saved:
            self.assertEqual(saved.read(), walk)
        # A wrong name is refused and said.
        field = self.driver.find_element("id", "program-name")
        field.clear()
        field.send_keys("../escape")
        served.control(self.driver, "Save").click()
        self.assertTrue(wait_until(lambda: "Not saved" in self.driver.find_element(
            "id", "message").text, 10))
        # Another browser, nothing of this one's storage: the list and the program from the server.
        other = self.open_browser(phone=True)
        self.open_view(other)
        self.assertTrue(wait_until(lambda: other.execute_script(
            "return Array.from(document.getElementById('saved').options, o => o.value)")
            == ["turn", "walk twice"], 10))
        from selenium.webdriver.support.ui import Select
        # A phone keeps the saved programs under More.
        other.find_element("id", "more-summary").click()
        Select(other.find_element("id", "saved")).select_by_value("walk twice")
        served.control(other, "Load").click()
        self.assertTrue(wait_until(lambda: other.execute_script(
            "return roxuProgram.text()") == walk, 10))
        self.assertEqual(self.shown_text(other), walk)
        self.assertEqual(sorted(os.listdir(os.path.dirname(path))), ["turn.roxu", "walk twice.roxu"])

    def test_the_controls_page_links_to_the_view_with_its_key(self):
        self.driver.get(self.served.url)
        self.assertTrue(served.wait_ready(self.driver))
        link = self.driver.find_element("id", "program-link")
        self.assertEqual(link.get_attribute("href"), self.program_url())
        link.click()
        self.assertTrue(served.wait_ready(self.driver))
        self.assertTrue(self.checked()["ok"])
        back = self.driver.find_element("id", "controls-link").get_attribute("href")
        self.assertEqual(back, self.served.url)


def wire():
    """The wire text of each command by its routine name ("fwd", "look up")."""
    from serve_page_test import wire_table
    return {row["send"]: row["wire"] for row in wire_table()}


class RunCase(ProgramCase):
    def run_program(self, text):
        self.open_view()
        self.load(text)
        self.assertTrue(self.checked()["ok"])
        self.before = len(self.served.orders())
        self.driver.find_element("id", "run").click()

    def program_state(self):
        return self.driver.execute_script("return document.documentElement.dataset.program || ''")


class RunTest(RunCase):
    def test_a_run_sends_exactly_its_commands_and_lights_its_blocks(self):
        w = wire()
        self.run_program("send stand\nrepeat 2\n  send fwd\n  sleep 200\n  send stop\nend\n"
                         "look up\nplay %s\n" % GIVE_TOUCH)
        sleep_block = self.driver.execute_script(
            "return roxuProgram.lines().find(l => l.text.trim() === 'sleep 200').id")
        lit = set()

        def ended():
            lit.update(self.driver.execute_script(
                "return Array.from(document.querySelectorAll('.blocklyHighlighted'),"
                " e => e.dataset.id || '')"))
            return self.program_state() == "done"
        self.assertTrue(wait_until(ended, 20), self.program_state())
        self.assertEqual(self.served.orders()[self.before:],
                         [w["stand"], w["fwd"], w["stop"], w["fwd"], w["stop"], w["look up"],
                          "PLAY ACTION " + GIVE_TOUCH])
        # The step that took its time was lit while it played; at the end nothing is.
        self.assertIn(sleep_block, lit)
        self.assertEqual(self.driver.find_elements("css selector", ".blocklyHighlighted"), [])
        self.assertIn("ran to its end", self.driver.find_element("id", "run-state").text)

    def test_a_program_that_does_not_check_does_not_start(self):
        self.open_view()
        self.load("send sit\nsay sitting\nplay %s\nsend fwd\n" % GIVE_TOUCH)
        self.checked()
        before = len(self.served.orders())
        self.driver.find_element("id", "run").click()
        self.assertTrue(wait_until(lambda: "Not started" in self.driver.find_element(
            "id", "run-state").text, 10))
        self.assertEqual(self.warnings()["send sit"], None)
        self.assertIn("STAND", self.warnings()["play " + GIVE_TOUCH])
        served.time.sleep(1)
        self.assertEqual(self.served.orders()[before:], [])

    def test_stop_mid_run_sends_the_walking_stop_first(self):
        w = wire()
        self.run_program("send fwd\nsleep 60000\nsend bwd\n")
        self.assertTrue(wait_until(lambda: self.served.orders()[self.before:] == [w["fwd"]], 10))
        self.assertTrue(wait_until(lambda: self.program_state() == "playing", 10))
        self.driver.find_element("id", "stop").click()
        self.assertTrue(wait_until(lambda: self.program_state() == "interrupted", 10))
        self.assertEqual(self.served.orders()[self.before:], [w["fwd"], w["stop"]])
        self.assertIn("stopped", self.driver.find_element("id", "run-state").text)
        # Stop with nothing playing is the walking stop still.
        self.driver.find_element("id", "stop").click()
        self.assertTrue(wait_until(lambda: len(self.served.orders()) - self.before == 3, 10))
        self.assertEqual(self.served.orders()[-1], w["stop"])

    def test_an_order_from_the_controls_ends_the_run_first(self):
        w = wire()
        self.run_program("send left\nsleep 60000\nsend bwd\n")
        self.assertTrue(wait_until(lambda: self.program_state() == "playing", 10))
        self.assertTrue(wait_until(lambda: self.served.orders()[self.before:] == [w["left"]], 10))
        # Another page, which asks the view's page and is let drive.
        controls = self.open_browser()
        controls.get(self.served.url)
        self.assertTrue(served.wait_ready(controls))
        self.assertTrue(wait_until(
            lambda: controls.find_element("id", "ask-drive").is_displayed(), 10))
        served.control(controls, "Ask to drive").click()
        self.assertTrue(wait_until(
            lambda: self.driver.find_element("id", "drive-request").is_displayed(), 10))
        served.control(self.driver, "Yes").click()
        self.assertTrue(wait_until(lambda: served.control(controls, "Look up").is_enabled(), 10))
        served.control(controls, "Look up").click()
        self.assertTrue(wait_until(lambda: self.program_state() == "interrupted", 10))
        self.assertTrue(wait_until(lambda: len(self.served.orders()) - self.before >= 3, 10))
        self.assertEqual(self.served.orders()[self.before:], [w["left"], w["stop"], w["look up"]])


def touch(driver, path):
    """One finger put down at the first point of path, moved through the others, lifted."""
    from selenium.webdriver.common.actions import interaction
    from selenium.webdriver.common.actions.action_builder import ActionBuilder
    from selenium.webdriver.common.actions.pointer_input import PointerInput

    actions = ActionBuilder(driver, mouse=PointerInput(interaction.POINTER_TOUCH, "finger"),
                            duration=50)
    (x, y), rest = path[0], path[1:]
    actions.pointer_action.move_to_location(int(x), int(y)).pointer_down()
    for x, y in rest:
        actions.pointer_action.move_to_location(int(x), int(y))
    actions.pointer_action.pointer_up()
    actions.perform()


def drag_path(start, end, steps=8):
    (x1, y1), (x2, y2) = start, end
    return [(x1 + (x2 - x1) * i / steps, y1 + (y2 - y1) * i / steps) for i in range(steps + 1)]


class TouchTest(RunCase):
    phone = True

    def box(self, script, *args):
        """(left, top, width, height) of the element the script returns, in the viewport, once
        it stands still (the page may still be scrolling, a flyout opening)."""
        seen = []

        def still():
            seen.append(self.driver.execute_script(
                "const e = (function () {" + script + "}).apply(null, arguments);"
                "const r = e.getBoundingClientRect(); return [r.left, r.top, r.width, r.height];",
                *args))
            return len(seen) > 2 and seen[-1] == seen[-2] == seen[-3]
        self.assertTrue(wait_until(still, 5, 0.05), seen[-3:])
        return seen[-1]

    def test_a_program_dragged_together_by_a_finger_runs(self):
        w = wire()
        self.open_view()
        self.driver.execute_script("""
            roxuProgram.workspace.clear();
            document.getElementById('blocks').scrollIntoView();
            window.pointerKinds = new Set();
            document.addEventListener('pointerdown', (e) => pointerKinds.add(e.pointerType), true);""")
        for placed, kind in enumerate(["roxu_posture", "roxu_walk", "roxu_stop"]):
            left, top, width, height = self.box("""
                return [...document.querySelectorAll('.blocklyToolboxCategory')]
                  .find((e) => e.textContent.trim() === 'Moves');""")
            touch(self.driver, [(left + width / 2, top + height / 2)])
            self.assertTrue(wait_until(lambda: self.driver.execute_script(
                "return roxuProgram.workspace.getFlyout().isVisible()"), 5))
            left, top, _, _ = self.box("""
                return roxuProgram.workspace.getFlyout().getWorkspace().getTopBlocks(true)
                  .find((b) => b.type === arguments[0]).getSvgRoot();""", kind)
            if placed == 0:
                area = self.box("return document.getElementById('blocks')")
                to = (area[0] + area[2] * 0.45, area[1] + 40)
            else:
                # Held by its top left corner, the block goes just under the one before.
                under = self.box("""
                    const blocks = roxuProgram.workspace.getAllBlocks(true);
                    return blocks[blocks.length - 1].getSvgRoot();""")
                to = (under[0] + 10, under[1] + under[3] + 4)
            touch(self.driver, drag_path((left + 10, top + 10), to))
            self.assertTrue(wait_until(lambda: len(self.driver.execute_script(
                "return roxuProgram.lines()")) == placed + 1, 5), kind)
        self.assertEqual(self.driver.execute_script("return [...pointerKinds]"), ["touch"])
        self.assertEqual(self.driver.execute_script(
            "return roxuProgram.workspace.getTopBlocks().length"), 1, "not one stack")
        self.assertEqual(self.driver.execute_script("return roxuProgram.text()"),
                         "send stand\nsend fwd\nsend stop\n")
        self.assertTrue(self.checked()["ok"])
        before = len(self.served.orders())
        self.driver.find_element("id", "run").click()
        self.assertTrue(wait_until(lambda: self.program_state() == "done", 20),
                        self.program_state())
        self.assertEqual(self.served.orders()[before:], [w["stand"], w["fwd"], w["stop"]])


class BallTest(RunCase):
    """A loop that waits for the ball, against a robot that sees it from its 13th question."""
    BALL_AFTER = 12
    sim_args = ("--ball-after", str(BALL_AFTER))

    def test_a_loop_while_the_ball_is_not_seen_ends_when_it_is(self):
        w = wire()
        self.run_program("send stand\nwhile not ball seen\n  send left\n  sleep 100\n"
                         "  send stop\nend\nsend sit\n")
        self.assertTrue(wait_until(lambda: self.program_state() == "done", 30),
                        self.program_state())
        self.assertIn("ran to its end", self.driver.find_element("id", "run-state").text)
        orders = self.served.orders()[self.before:]
        rounds = (len(orders) - 2) // 2
        self.assertGreater(rounds, 0, "the page's status questions saw the ball first")
        self.assertEqual(orders, [w["stand"]] + [w["left"], w["stop"]] * rounds + [w["sit"]])
        # The ball was seen by the first question that could see it, and the loop asked once a
        # round and once more to end: nothing else asked between them while the program ran.
        log = [line.partition(" ")[2] for line in self.served.sim_log().splitlines()]
        sat = log.index(w["sit"])
        asked = [i for i, text in enumerate(log[:sat]) if text == "PRINT:%d:Pink_Ball"]
        self.assertEqual(len(asked), self.BALL_AFTER + 1)
        stood = log.index(w["stand"])
        self.assertEqual(len([i for i in asked if i > stood]), rounds + 1)


class PhoneToolbarTest(ProgramCase):
    """On a phone the toolbar keeps to two rows with Stop in sight; what has no room there waits
    under More, in a menu over the blocks, every tool in it a whole target that works."""
    phone = True
    MENU = ("label.file", "#download", "#clear", "#program-name", "#save", "#saved", "#load")

    def boxes(self, selectors):
        return self.driver.execute_script("""
            return arguments[0].map((s) => {
              const e = document.querySelector(s);
              const r = e.getBoundingClientRect();
              return [s, r.left, r.top, r.right, r.bottom, e.checkVisibility()];
            });""", list(selectors))

    def test_two_rows_stop_in_sight_and_the_rest_under_more(self):
        from selenium.webdriver.common.keys import Keys
        self.open_view()
        self.load("send stand\nsend sit\n")
        who = self.driver.find_element("id", "driving-who")
        self.assertTrue(wait_until(lambda: who.text != "", 10))
        self.driver.execute_script("window.scrollTo(0, 0)")
        width, height = self.driver.execute_script("return [innerWidth, innerHeight]")
        # Every tool shown stands in one of at most two rows.
        rows = self.driver.execute_script("""
            const tools = document.querySelector('section[aria-label="Program tools"]')
              .querySelectorAll('button, summary, label, input, select');
            return Array.from(tools).filter((e) => e.checkVisibility() && e.offsetWidth > 1)
              .map((e) => Math.round(e.getBoundingClientRect().top));""")
        self.assertLessEqual(len(set(rows)), 2, rows)
        toolbar = self.boxes(['[role="toolbar"]'])[0]
        # Two rows of 44 px targets and the gap between them.
        self.assertLessEqual(toolbar[4] - toolbar[2], 2 * 44 + 6 + 2, toolbar)
        for name, left, top, right, bottom, shown in self.boxes(("#run", "#stop")):
            self.assertTrue(shown and left >= 0 and top >= 0 and right <= width
                            and bottom <= height, (name, left, top, right, bottom))
        for box in self.boxes(self.MENU):
            self.assertFalse(box[5], box)
        self.driver.find_element("id", "more-summary").click()
        for name, left, top, right, bottom, shown in self.boxes(self.MENU):
            self.assertTrue(shown, name)
            self.assertGreaterEqual(min(right - left, bottom - top), 44, name)
            self.assertTrue(left >= 0 and right <= width, (name, left, right))
        self.assertEqual(self.boxes(['[role="toolbar"]'])[0], toolbar, "the menu moved the row")
        self.shoot("program-phone-more")
        with open(AXE) as f:
            self.driver.execute_script(f.read())
        found = self.driver.execute_async_script("""
            const done = arguments[arguments.length - 1];
            axe.run(document, {resultTypes: ['violations']}).then(
              r => done(r.violations.map(v => [v.impact, v.id, v.help])),
              e => done([['error', String(e), '']]));""")
        self.assertEqual([v for v in found if v[0] in ("serious", "critical", "error")], [])
        # Escape, a tap beside the menu and a tool used from it each put the menu away.
        self.driver.find_element("id", "program-name").send_keys(Keys.ESCAPE)
        self.assertFalse(self.driver.find_element("id", "more").get_attribute("open"))
        self.driver.find_element("id", "more-summary").click()
        self.driver.find_element("id", "routine").click()
        self.assertFalse(self.driver.find_element("id", "more").get_attribute("open"))
        self.driver.find_element("id", "more-summary").click()
        served.control(self.driver, "Clear").click()
        self.assertFalse(self.driver.find_element("id", "more").get_attribute("open"))
        self.assertTrue(wait_until(lambda: self.driver.execute_script(
            "return roxuProgram.text()") == "", 5))


class ProgramLookTest(ProgramCase):
    """Screenshots of the Program view on a phone and a desktop, both schemes, and axe-core."""

    def test_layouts_screenshots_and_axe(self):
        self.assertTrue(AXE and os.path.exists(AXE), "no axe-core: run scripts/setup.sh")
        with open(AXE) as f:
            axe = f.read()
        text = ("# find the ball\nsend stand\nwhile not ball seen\n  send left\n  sleep 300\n"
                "  send stop\nend\nif distance < 30\n  play %s\nelse\n  say far\nend\n"
                % GIVE_TOUCH)
        self.driver.quit()
        self.drivers.remove(self.driver)
        for phone in (False, True):
            for dark in (False, True):
                name = "program-" + ("phone" if phone else "desktop") + \
                    ("-dark" if dark else "-light")
                driver = self.open_browser(phone=phone, dark=dark)
                self.open_view(driver)
                self.load(text, driver)
                self.assertTrue(self.checked(driver)["ok"])
                self.shoot(name, driver)
                if phone:
                    # The text stands below the blocks.
                    driver.execute_script("document.getElementById('routine').scrollIntoView()")
                    self.shoot(name + "-text", driver)
                driver.execute_script(axe)
                result = driver.execute_async_script("""
                    const done = arguments[arguments.length - 1];
                    axe.run(document, {resultTypes: ['violations']}).then(
                      r => done(r.violations.map(v => [v.impact, v.id, v.nodes.length, v.help])),
                      e => done([['error', String(e), 0, '']]));""")
                print(name, "axe-core findings:", result)
                bad = [v for v in result if v[0] in ("serious", "critical", "error")]
                self.assertEqual(bad, [], name)
                # Nothing the page's policy refused, on the way or since.
                refused = [e["message"] for e in driver.get_log("browser")
                           if "Content Security Policy" in e["message"]]
                self.assertEqual(refused, [], name)
                driver.quit()
                self.drivers.remove(driver)


if __name__ == "__main__":
    unittest.main()
