"""roxu serve's page in headless Chromium against roxu-sim on loopback: controls found by
their accessible names, what each sends as roxu-sim logs it, the hold to walk, the status,
the action browser, the phone layout, accessibility and the refused pages.

Run one case: served_page_test.py PageTest.test_every_control (ctest runs each on its own
loopback address, given as ROXU_TEST_ADDRESS).
"""
import json
import os
import sys
import time
import unittest
import urllib.request

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import served  # noqa: E402
from served import WALK_STOP, control, status_count, status_text, wait_until  # noqa: E402

ADDRESS = os.environ.get("ROXU_TEST_ADDRESS", "127.0.120.1")
SHOTS = os.environ.get("ROXU_SCREENSHOTS", "")
AXE = os.environ.get("ROXU_AXE", "")


def wire_table():
    """The panel's commands as the robot must receive them and as each front end names them,
    one dict a row keyed by the column names (tests/support/WireTable.txt)."""
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support",
                        "WireTable.txt")
    with open(path) as table:
        lines = [l for l in table.read().splitlines() if l.strip() and not l.startswith("#")]
    rows = [[cell.strip() for cell in line.split("|")] for line in lines]
    columns = rows[0]
    for row in rows[1:]:
        assert len(row) == len(columns), "%s: a row without a cell for each column: %s" % (
            path, row)
    return [dict(zip(columns, row)) for row in rows[1:]]


# Reconnect shows with the banner only (test_reconnect).
OTHER_NAMES = ["Hold to walk", "Start posture", "Find an action"]


class PageCase(unittest.TestCase):
    phone = False
    dark = False

    def setUp(self):
        self.served = served.Served(ADDRESS)
        self.drivers = []
        self.driver = self.open_browser(phone=self.phone, dark=self.dark)

    def tearDown(self):
        for driver in self.drivers:
            try:
                driver.quit()
            except Exception:
                pass
        # Ctrl-C ends roxu serve with 0, whatever the test did (a sanitizer's report would not).
        code = self.served.interrupt()
        log = self.served.serve_log()
        self.served.stop()
        self.assertEqual(code, 0, log[-2000:])

    def open_browser(self, **kwargs):
        driver = served.browser(**kwargs)
        self.drivers.append(driver)
        return driver

    def open_page(self, driver=None, url=None):
        driver = driver or self.driver
        driver.get(url or self.served.url)
        if url is None:
            self.assertTrue(served.wait_ready(driver), "the page never became ready")
        return driver

    def select_posture(self, name, driver=None):
        from selenium.webdriver.support.ui import Select
        Select(control(driver or self.driver, "Start posture")).select_by_visible_text(name)

    def chosen_posture(self, driver=None):
        from selenium.webdriver.support.ui import Select
        return Select(control(driver or self.driver, "Start posture")).first_selected_option.text

    def action_names(self, driver=None):
        driver = driver or self.driver
        return driver.execute_script(
            "return Array.from(document.querySelectorAll('#action-list .play'),"
            " b => b.textContent)")

    def shoot(self, name, driver=None):
        if SHOTS:
            os.makedirs(SHOTS, exist_ok=True)
            (driver or self.driver).save_screenshot(os.path.join(SHOTS, name + ".png"))


class PageTest(PageCase):
    def test_every_control(self):
        self.open_page()
        for name in OTHER_NAMES:
            control(self.driver, name)
        # Every command of the page: its control's accessible name and the command it sends.
        controls = [(row["page-name"], row["wire"]) for row in wire_table()]
        self.assertEqual(len(controls), 23)
        sent = []
        for name, command in controls:
            control(self.driver, name).click()
            sent.append(command)
            # One at a time, so that no walk replaces the one before it.
            self.assertEqual(self.served.wait_orders(len(sent)), sent, name)
        # The program's lines: one a command, from the page's address.
        lines = lambda: [l for l in self.served.serve_log().splitlines() if l.startswith("127.")]
        wait_until(lambda: len(lines()) >= len(sent), 5)
        self.assertEqual([l.split(" ", 1)[1] for l in lines()], sent)
        # Stand, Sit and Lie select their posture in the browser.
        self.assertEqual(self.chosen_posture(), "SLEEP")

    def test_interrupt_stops_the_walk_and_tells_the_page(self):
        self.open_page()
        control(self.driver, "Walk forward-right").click()
        self.served.wait_orders(1)
        self.assertEqual(self.served.interrupt(), 0)
        self.assertEqual(self.served.orders(), ["PLAY:ACTION:WALK:-45:10000", WALK_STOP])
        self.assertIn("# closed by peer", self.served.sim_log())
        banner = self.driver.find_element("id", "banner")
        wait_until(banner.is_displayed, 5)
        self.assertEqual(banner.text.strip(), "roxu serve has ended.")

    def test_a_page_that_sleeps_stops_a_tapped_walk_and_says_why_when_back(self):
        self.open_page()
        control(self.driver, "Walk forward").click()
        self.served.wait_orders(1)
        # The visible page's heartbeat keeps a tapped walk going.
        time.sleep(3)
        self.assertEqual(self.served.orders(), ["PLAY:ACTION:WALK:0:10000"])
        # Frozen as a phone that sleeps: no heartbeat, its stream unread, nothing said.
        self.driver.execute_cdp_cmd("Page.setWebLifecycleState", {"state": "frozen"})
        frozen = time.monotonic()
        self.assertTrue(wait_until(lambda: len(self.served.orders()) >= 2, 10))
        print("the walk stopped %.2f s after the page froze" % (time.monotonic() - frozen))
        self.assertEqual(self.served.orders(), ["PLAY:ACTION:WALK:0:10000", WALK_STOP])
        # The page opened again is told why.
        other = self.open_page(self.open_browser())
        other_message = other.find_element("id", "message")
        self.assertTrue(wait_until(
            lambda: other_message.text == "stopped: this page was not heard from for 2 s", 10),
            other_message.text)
        self.assertEqual(self.served.orders(), ["PLAY:ACTION:WALK:0:10000", WALK_STOP])

    def test_status_after_one_cycle(self):
        self.open_page()
        # A cycle asks six questions over six ticks.
        wait_until(lambda: len(self.served.questions()) >= 6, 10)
        wait_until(lambda: status_count(self.driver) >= 7, 10)
        self.assertRegex(status_text(self.driver, "battery"), r"^\d+ %$")
        self.assertEqual(status_text(self.driver, "busy"), "no")
        self.assertIn(status_text(self.driver, "ball"), ("no", "seen"))
        self.assertIn(status_text(self.driver, "bone"), ("no", "seen"))
        self.assertRegex(status_text(self.driver, "distance"), r"^\d+ mm$")
        self.assertRegex(status_text(self.driver, "cliff"), r"^\d+ mm$")
        battery = int(status_text(self.driver, "battery").split()[0])
        self.assertGreater(battery, 20)
        self.assertFalse(self.driver.find_element("id", "battery-warning").is_displayed())
        # Walking shows as busy on the next cycle.
        control(self.driver, "Walk forward").click()
        wait_until(lambda: status_text(self.driver, "busy") == "performing", 10)
        self.assertEqual(status_text(self.driver, "busy"), "performing")

    def test_hold_to_walk(self):
        self.open_page()
        from selenium.webdriver.common.action_chains import ActionChains
        hold = control(self.driver, "Hold to walk")
        self.assertFalse(hold.is_selected(), "a desktop taps by default")
        hold.click()
        forward = control(self.driver, "Walk forward")
        ActionChains(self.driver).click_and_hold(forward).perform()
        self.assertEqual(self.served.wait_orders(1), ["PLAY:ACTION:WALK:0:10000"])
        # Held well beyond the watchdog's second: the page keeps telling, nothing stops it.
        time.sleep(2.0)
        self.assertEqual(self.served.orders(), ["PLAY:ACTION:WALK:0:10000"])
        ActionChains(self.driver).release(forward).perform()
        self.assertEqual(self.served.wait_orders(2), ["PLAY:ACTION:WALK:0:10000", WALK_STOP])
        # A press that leaves the button stops too.
        turn = control(self.driver, "Turn left")
        ActionChains(self.driver).click_and_hold(turn).perform()
        self.served.wait_orders(3)
        ActionChains(self.driver).move_to_element(control(self.driver, "Look up")).perform()
        self.assertEqual(self.served.wait_orders(4)[2:], ["PLAY:ACTION:TURN:10000", WALK_STOP])

    def test_hold_stops_when_the_page_goes_quiet(self):
        # Another page stays open, so that only the hold's watchdog can stop the walk.
        other = self.open_page(self.open_browser())
        self.open_page()
        from selenium.webdriver.common.action_chains import ActionChains
        control(self.driver, "Hold to walk").click()
        back = control(self.driver, "Walk back")
        ActionChains(self.driver).click_and_hold(back).perform()
        self.served.wait_orders(1)
        # The network goes: the page can no longer tell the server that it holds.
        self.driver.execute_cdp_cmd("Network.enable", {})
        self.driver.execute_cdp_cmd("Network.emulateNetworkConditions", {
            "offline": True, "latency": 0, "downloadThroughput": -1, "uploadThroughput": -1})
        orders = self.served.wait_orders(2)
        self.assertEqual(orders, ["PLAY:ACTION:WALK:-180:10000", WALK_STOP])
        stamps = self.served.timed_orders()
        # Measured for the record; the limit is the server's, asserted on a virtual clock.
        print("watchdog stop %.0f ms after the walk" % (stamps[1][0] - stamps[0][0]))
        wait_until(lambda: "(server) " + WALK_STOP in self.served.serve_log(), 5)
        self.assertIn("(server) " + WALK_STOP, self.served.serve_log())
        other.quit()

    def test_hiding_the_page_mid_hold_releases_it(self):
        self.open_page()
        from selenium.webdriver.common.action_chains import ActionChains
        control(self.driver, "Hold to walk").click()
        ActionChains(self.driver).click_and_hold(control(self.driver, "Walk forward")).perform()
        self.served.wait_orders(1)
        # Another tab in front: this page is hidden, and lets go of the hold itself.
        self.driver.switch_to.new_window("tab")
        self.assertEqual(self.served.wait_orders(2),
                         ["PLAY:ACTION:WALK:0:10000", WALK_STOP])
        lines = lambda: [l for l in self.served.serve_log().splitlines() if WALK_STOP in l]
        wait_until(lines, 5)
        self.assertTrue(lines()[0].startswith("127."), "the page's release, not the watchdog")

    def test_closing_the_tab_mid_hold_stops_the_walk(self):
        self.open_page()
        from selenium.webdriver.common.action_chains import ActionChains
        control(self.driver, "Hold to walk").click()
        right = control(self.driver, "Turn right")
        ActionChains(self.driver).click_and_hold(right).perform()
        self.served.wait_orders(1)
        self.driver.quit()
        self.drivers.remove(self.driver)
        orders = self.served.wait_orders(2)
        self.assertEqual(orders, ["PLAY:ACTION:TURN:-10000", WALK_STOP])
        stamps = self.served.timed_orders()
        print("stop %.0f ms after the walk, the tab closed" % (stamps[1][0] - stamps[0][0]))

    def test_search_play_and_the_posture_following(self):
        from selenium.webdriver.common.keys import Keys
        self.open_page()
        self.assertEqual(self.action_names(), [], "no posture chosen, no actions")
        catalogue = json.loads(self.fetch("/api/catalogue"))
        postures = [p["name"] for p in catalogue["postures"]]
        sit = catalogue["postures"][2]["actions"]
        self.select_posture("SIT")
        everything = self.action_names()
        self.assertEqual(everything, [name for name, _ in sit])
        # The first that ends elsewhere: found by a part of its name in any case.
        name, to = next((n, t) for n, t in sit if t != 2)
        needle = name.split(".")[2].lower()
        control(self.driver, "Find an action").send_keys(needle)
        found = self.action_names()
        self.assertIn(name, found)
        self.assertEqual(found, [n for n in everything if needle in n.lower()])
        button = control(self.driver, name)
        tag = button.find_element("xpath", "following-sibling::span[@class='tag']")
        self.assertEqual(tag.text, "→ " + postures[to])
        button.click()
        self.assertEqual(self.served.wait_orders(1), ["PLAY ACTION " + name])
        wait_until(lambda: self.chosen_posture() == postures[to], 5)
        self.assertEqual(self.chosen_posture(), postures[to])
        # One that stays leaves the choice alone, and shows no tag.
        self.select_posture("SIT")
        control(self.driver, "Find an action").send_keys(Keys.CONTROL, "a", Keys.BACKSPACE)
        stay = next(n for n, t in sit if t == 2)
        button = control(self.driver, stay)
        self.assertEqual(button.find_elements("xpath", "following-sibling::span"), [])
        button.click()
        self.assertEqual(self.served.wait_orders(2)[1], "PLAY ACTION " + stay)
        time.sleep(0.3)
        self.assertEqual(self.chosen_posture(), "SIT")

    def test_favourites_come_first_and_survive_a_reload(self):
        self.open_page()
        self.select_posture("SIT")
        names = self.action_names()
        pick = names[len(names) // 2]
        control(self.driver, "Favourite " + pick).click()
        self.assertEqual(self.action_names()[0], pick)
        self.assertEqual(control(self.driver, "Favourite " + pick).get_attribute("aria-pressed"),
                         "true")
        self.driver.refresh()
        self.assertTrue(served.wait_ready(self.driver))
        self.select_posture("SIT")
        self.assertEqual(self.action_names()[0], pick)
        self.assertEqual(sorted(self.action_names()), sorted(names))
        self.assertEqual(self.served.orders(), [], "starring sends nothing")

    def test_keyboard_as_roxu_drive(self):
        self.open_page()
        from selenium.webdriver.common.action_chains import ActionChains
        from selenium.webdriver.common.keys import Keys
        keys = [(Keys.ARROW_UP, "PLAY:ACTION:WALK:0:10000"), (" ", WALK_STOP),
                ("q", "PLAY:ACTION:WALK:45:10000"), (" ", WALK_STOP),
                ("k", "PLAY:ACTION:MOVE.HEAD.FAST:0:0"), ("2", "PLAY:ACTION:SIT"),
                ("x", "END")]
        body = self.driver.find_element("tag name", "body")
        sent = []
        for key, command in keys:
            ActionChains(self.driver).move_to_element(body).send_keys(key).perform()
            sent.append(command)
            self.assertEqual(self.served.wait_orders(len(sent)), sent, repr(key))
        self.assertEqual(self.chosen_posture(), "SIT")
        # Keys typed into the search box are words, not commands.
        control(self.driver, "Find an action").send_keys("qk2")
        time.sleep(0.5)
        self.assertEqual(self.served.orders(), sent)

    def test_reconnect(self):
        self.open_page()
        # The robot goes away: the banner says so and offers Reconnect.
        self.served.sim.terminate()
        self.served.sim.wait(5)
        banner = self.driver.find_element("id", "banner")
        wait_until(banner.is_displayed, 15)
        self.assertTrue(banner.is_displayed())
        reconnect = control(self.driver, "Reconnect")
        wait_until(reconnect.is_displayed, 15)
        # Back again: Reconnect opens the link with the model check.
        self.served.sim = self.served.start_sim()
        wait_until(lambda: self.served.sim_log().count("# listening on") >= 2, 10)
        reconnect.click()
        wait_until(lambda: not banner.is_displayed(), 20)
        self.assertFalse(banner.is_displayed())
        self.assertGreaterEqual(self.served.sim_log().count("PRINT:%d:RoxuType"), 2)
        control(self.driver, "Sit").click()
        self.assertEqual(self.served.wait_orders(1)[-1], "PLAY:ACTION:SIT")

    def fetch(self, path):
        request = urllib.request.Request(self.served.origin + path,
                                         headers={"X-Roxu-Key": self.served.key})
        with urllib.request.urlopen(request, timeout=10) as response:
            return response.read().decode()


class FakeRobotCase(PageCase):
    """The page against a robot of the test's own that answers VALUES and nothing else."""
    VALUES = {}

    def setUp(self):
        from fake_robot import FakeRobot
        self.robot = FakeRobot(ADDRESS, self.VALUES)
        self.served = served.Served(ADDRESS, robot=self.robot)
        self.drivers = []
        self.driver = self.open_browser()

    def tearDown(self):
        super().tearDown()
        self.robot.stop()


class LowBatteryTest(FakeRobotCase):
    """A robot with 15 % left that never answers its distance."""
    VALUES = {"RoxuType": "7", "Batt_Rest": "15", "Wait": "0", "Pink_Ball": "1", "ROXUNE": "0",
              "Distance_Cliff": "80"}

    def test_a_low_battery_is_told_in_words_and_no_answer_shown(self):
        self.open_page()
        wait_until(lambda: status_text(self.driver, "battery") == "15 %", 10)
        self.assertEqual(status_text(self.driver, "battery"), "15 %")
        warning = self.driver.find_element("id", "battery-warning")
        self.assertTrue(warning.is_displayed())
        self.assertIn("Low", warning.text)
        # Ball and bone come in the next two steps of the cycle.
        wait_until(lambda: status_text(self.driver, "bone") != "–", 10)
        self.assertEqual(status_text(self.driver, "ball"), "seen")
        self.assertEqual(status_text(self.driver, "bone"), "no")
        # The distance question goes unanswered: the page says so rather than a number.
        wait_until(lambda: status_text(self.driver, "distance") == "no answer", 15)
        self.assertEqual(status_text(self.driver, "distance"), "no answer")
        wait_until(lambda: status_text(self.driver, "cliff") == "80 mm", 15)
        self.assertEqual(status_text(self.driver, "cliff"), "80 mm")


class SilentRobotTest(FakeRobotCase):
    """A robot that passes the model check and then answers no question."""
    VALUES = {"RoxuType": "7"}

    def test_a_robot_that_stops_answering_gets_the_banner_and_reconnect(self):
        self.open_page()
        banner = self.driver.find_element("id", "banner")
        # A whole cycle of unanswered questions, each given up after the link's 3.24 s.
        wait_until(banner.is_displayed, 40, 0.1)
        self.assertEqual(self.driver.find_element("id", "banner-text").text,
                         "The robot does not answer.")
        self.assertEqual(status_text(self.driver, "battery"), "no answer")
        self.assertEqual(status_text(self.driver, "distance"), "no answer")
        checks = sum(m == "PRINT:%d:RoxuType" for m in self.robot.received)
        control(self.driver, "Reconnect").click()
        # The link opened again with the model check.
        wait_until(lambda: sum(m == "PRINT:%d:RoxuType" for m in self.robot.received) > checks,
                   20)
        self.assertGreater(sum(m == "PRINT:%d:RoxuType" for m in self.robot.received), checks)
        wait_until(lambda: not banner.is_displayed(), 20)
        self.assertFalse(banner.is_displayed())


class RefusedPageTest(PageCase):
    def try_everything(self, driver):
        for name in ("Walk forward", "Sit", "Look up", "Run the stored program"):
            try:
                control(driver, name).click()
            except Exception:
                pass

    def test_without_key_wrong_key_foreign_host_or_origin_nothing_is_sent(self):
        base = self.served.url.split("#")[0]
        # No key, and a wrong one: the page loads, nothing it asks for is done.
        for url in (base, base + "#key=" + "0" * len(self.served.key)):
            self.open_page(url=url)
            wait_until(lambda: self.driver.find_element("id", "banner").is_displayed(), 10)
            self.assertIn("no valid key", self.driver.find_element("id", "banner").text)
            self.try_everything(self.driver)
        # A foreign Host (a name that resolves here, as after DNS rebinding): refused whole.
        rebound = self.open_browser(rebind=("rebound.example", ADDRESS))
        rebound.get("http://rebound.example:%d/#key=%s" % (served.SERVE_PORT, self.served.key))
        self.assertNotEqual(rebound.title, "ROXU VMB-7")
        import http.client
        connection = http.client.HTTPConnection(ADDRESS, served.SERVE_PORT, timeout=10)
        connection.request("POST", "/api/order", body='{"command":"fwd"}', headers={
            "Host": "rebound.example:%d" % served.SERVE_PORT, "X-Roxu-Key": self.served.key,
            "Origin": "http://rebound.example:%d" % served.SERVE_PORT})
        self.assertEqual(connection.getresponse().status, 403)
        connection.close()
        # A foreign Origin: another site's page that knows the key.
        other = served.subprocess.Popen(
            [sys.executable, "-m", "http.server", "--bind", ADDRESS, "21081"],
            cwd=os.path.dirname(os.path.abspath(__file__)),
            stdout=served.subprocess.DEVNULL, stderr=served.subprocess.DEVNULL)
        try:
            wait_until(lambda: self._listening(21081), 10)
            self.driver.get("http://%s:21081/served.py" % ADDRESS)
            result = self.driver.execute_async_script("""
                const done = arguments[arguments.length - 1];
                const send = (mode) => fetch(arguments[0] + '/api/order', {method: 'POST', mode,
                    headers: {'Content-Type': 'text/plain'}, body: '{"command":"fwd"}'})
                  .then(r => r.status, () => 'blocked');
                Promise.all([send('no-cors'), send('cors')]).then(done);
            """, self.served.origin)
            self.assertEqual(result[1], "blocked")
        finally:
            other.terminate()
            other.wait(5)
        time.sleep(0.5)
        self.assertEqual(self.served.orders(), [])

    def _listening(self, port):
        import socket
        try:
            socket.create_connection((ADDRESS, port), 0.5).close()
            return True
        except OSError:
            return False


class PhoneTest(PageCase):
    phone = True

    def centre(self, element):
        """Where a finger touches element: its middle in the viewport, once it is in view."""
        return self.driver.execute_script("""
            arguments[0].scrollIntoView({block: 'center'});
            const r = arguments[0].getBoundingClientRect();
            return [r.x + r.width / 2, r.y + r.height / 2];""", element)

    def test_phone_layout_with_touch(self):
        self.open_page()
        width = self.driver.execute_script("return document.documentElement.clientWidth")
        self.assertEqual(width, 360)
        # Nothing wider than the screen, every target big enough for a finger.
        scroll = self.driver.execute_script("return document.documentElement.scrollWidth")
        self.assertLessEqual(scroll, 360)
        self.select_posture("STAND")
        small = self.driver.execute_script("""
            // A switch is hit anywhere on its label.
            return Array.from(document.querySelectorAll('button, select, input'))
              .filter(e => e.offsetParent !== null)
              .map(e => [e.getAttribute('aria-label') || e.textContent.trim() || e.id,
                         (e.type === 'checkbox' ? e.closest('label') : e).getBoundingClientRect()])
              .filter(([n, r]) => r.width < 44 || r.height < 44)
              .map(([n, r]) => n + ' ' + r.width + 'x' + r.height);""")
        self.assertEqual(small, [])
        hold = control(self.driver, "Hold to walk")
        self.assertTrue(hold.is_selected(), "a touch screen holds by default")
        # A touch held on Walk forward walks until the finger lifts.
        x, y = self.centre(control(self.driver, "Walk forward"))
        touch = lambda kind, points: self.driver.execute_cdp_cmd(
            "Input.dispatchTouchEvent", {"type": kind, "touchPoints": points})
        touch("touchStart", [{"x": x, "y": y}])
        self.assertEqual(self.served.wait_orders(1), ["PLAY:ACTION:WALK:0:10000"])
        time.sleep(1.5)
        self.assertEqual(self.served.orders(), ["PLAY:ACTION:WALK:0:10000"])
        touch("touchEnd", [])
        self.assertEqual(self.served.wait_orders(2), ["PLAY:ACTION:WALK:0:10000", WALK_STOP])
        # A tap on Sit sends it once.
        x, y = self.centre(control(self.driver, "Sit"))
        point = [{"x": x, "y": y}]
        touch("touchStart", point)
        touch("touchEnd", [])
        self.assertEqual(self.served.wait_orders(3)[2], "PLAY:ACTION:SIT")
        time.sleep(0.3)
        self.assertEqual(len(self.served.orders()), 3)
        # Landscape keeps it usable too.
        self.driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
            "width": 640, "height": 360, "deviceScaleFactor": 2, "mobile": True})
        scroll = self.driver.execute_script("return document.documentElement.scrollWidth")
        self.assertLessEqual(scroll, 640)


class LookTest(PageCase):
    """Screenshots of the layouts, and axe-core on each."""

    def layouts(self):
        for phone in (False, True):
            for dark in (False, True):
                yield phone, dark, False, False
        yield True, False, True, False  # a phone held sideways
        for dark in (False, True):
            yield False, dark, False, True  # a wide screen: the action list beside the pads

    def test_layouts_screenshots_and_axe(self):
        self.driver.quit()
        self.drivers.remove(self.driver)
        self.assertTrue(AXE and os.path.exists(AXE), "no axe-core: run scripts/setup.sh")
        axe = open(AXE).read()
        for phone, dark, landscape, wide in self.layouts():
            name = ("phone" if phone else "wide" if wide else "desktop") + \
                ("-landscape" if landscape else "") + ("-dark" if dark else "-light")
            size = {"width": 1600, "height": 900} if wide else {}
            driver = self.open_browser(phone=phone, dark=dark, **size)
            if landscape:
                driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
                    "width": 640, "height": 360, "deviceScaleFactor": 2, "mobile": True})
            self.open_page(driver)
            self.select_posture("STAND", driver)
            wait_until(lambda: status_count(driver) >= 8, 10)
            driver.execute_script("window.scrollTo(0, 0)")
            self.shoot(name, driver)
            if wide:
                # The whole width is used: the list stands beside the pads, nothing wraps.
                walk, actions, lie = driver.execute_script("""
                    const box = (e) => { const r = e.getBoundingClientRect();
                                         return [r.left, r.top, r.right, r.height]; };
                    return [box(document.getElementById('walk-pad')),
                            box(document.querySelector('.actions')),
                            box(document.querySelector('[data-command="lie"]'))];""")
                self.assertGreater(actions[0], walk[2], name)
                self.assertLess(actions[1], walk[1] + walk[3], name)
                self.assertGreater(actions[2], 1200, name)
                self.assertLess(lie[3], 60, name + ": Lie down wraps")
            driver.execute_script(axe)
            result = driver.execute_async_script("""
                const done = arguments[arguments.length - 1];
                axe.run(document, {resultTypes: ['violations']}).then(
                  r => done(r.violations.map(v => [v.impact, v.id, v.nodes.length, v.help])),
                  e => done([['error', String(e), 0, '']]));""")
            print(name, "axe-core findings:", result)
            bad = [v for v in result if v[0] in ("serious", "critical", "error")]
            self.assertEqual(bad, [], name)
            driver.quit()
            self.drivers.remove(driver)


if __name__ == "__main__":
    unittest.main()
