"""roxu serve's page in the states around the controls, in headless Chromium against roxu-sim:
the link lost and opened again by serve itself (stale readings, controls that say why they
wait, a tap that says it was not sent, one walking stop once the robot is back), the word
after each tap, the key table, the robot in the heading, and nothing moving under a finger.

Run one case: page_states_test.py LinkLostTest (ctest runs each on its own loopback address).
"""
import os
import re
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import served  # noqa: E402
from served import WALK_STOP, control, status_text, wait_until  # noqa: E402
from serve_page_test import ADDRESS, AXE, FakeRobotCase, PageCase  # noqa: E402

MODEL_CHECK = "PRINT:%d:RoxuType"
NOT_SENT = "not sent: %s — the link to the robot is lost"
READINGS = ("battery", "busy", "ball", "bone", "distance", "cliff")


def axe_findings(driver):
    """axe-core's serious and critical findings on the page as it stands."""
    with open(AXE) as f:
        driver.execute_script(f.read())
    result = driver.execute_async_script("""
        const done = arguments[arguments.length - 1];
        axe.run(document, {resultTypes: ['violations']}).then(
          r => done(r.violations.map(v => [v.impact, v.id, v.nodes.map(n => n.target.join(' ')).join(', '), v.help])),
          e => done([['error', String(e), 0, '']]));""")
    return [v for v in result if v[0] in ("serious", "critical", "error")]


def message(driver):
    return driver.find_element("id", "message")


def scroll_to(driver, element):
    driver.execute_script("arguments[0].scrollIntoView({block: 'center'})", element)
    return element


class StatesCase(PageCase):
    def stop_sim(self):
        self.served.sim.terminate()
        self.served.sim.wait(5)

    def start_sim(self):
        self.served.sim = self.served.start_sim()
        wait_until(lambda: self.served.sim_log().count("# listening on") >= 2, 10)

    def banner_up(self, driver=None):
        banner = (driver or self.driver).find_element("id", "banner")
        return wait_until(banner.is_displayed, 15)

    def readings(self, driver=None):
        """Each reading's text and whether it shows as stale."""
        return (driver or self.driver).execute_script("""
            return Object.fromEntries(arguments[0].map(n => {
              const r = document.getElementById(n + '-reading');
              return [n, [r.textContent.replace(/\\s+/g, ' ').trim(), r.classList.contains('stale'),
                          getComputedStyle(r.querySelector('.value')).color]];
            }));""", list(READINGS))


class LinkLostTest(StatesCase):
    def test_serve_opens_the_link_again_itself_and_stops_the_walk_once(self):
        self.open_page()
        control(self.driver, "Walk forward").click()
        self.assertEqual(self.served.wait_orders(1), ["PLAY:ACTION:WALK:0:10000"])
        wait_until(lambda: status_text(self.driver, "busy") == "performing", 10)
        live = self.readings()
        self.assertFalse(any(stale for _, stale, _ in live.values()), live)

        self.stop_sim()
        self.assertTrue(self.banner_up())
        self.assertEqual(self.driver.find_element("id", "banner-text").text,
                         "The link to the robot is lost; trying again every 2 s. "
                         "The controls wait for it.")
        self.assertTrue(control(self.driver, "Reconnect").is_displayed())
        # Every control looks disabled and points at the banner for why.
        for name in ("Walk forward", "Stop walking", "Sit", "Look up", "Run the stored program"):
            button = control(self.driver, name)
            self.assertEqual(button.get_attribute("aria-disabled"), "true", name)
            self.assertEqual(button.get_attribute("aria-describedby"), "banner-text", name)
        # Once their answers are more than a cycle old the readings are greyed, with their age.
        wait_until(lambda: all(stale for _, stale, _ in self.readings().values()), 15)
        stale = self.readings()
        for name, (text, is_stale, colour) in stale.items():
            self.assertTrue(is_stale, name)
            self.assertRegex(text, r"\d+ s ago", name)
            self.assertNotEqual(colour, live[name][2], name + " is not greyed")
        self.assertRegex(stale["distance"][0], r"^Distance \d+ mm, \d+ s ago$")
        self.assertRegex(stale["busy"][0], r"^Busy \d+ s ago performing$")
        # A tap says that nothing went, by key and by finger, and nothing reaches serve's queue.
        control(self.driver, "Sit").click()
        wait_until(lambda: message(self.driver).text == NOT_SENT % "Sit", 5)
        self.assertEqual(message(self.driver).text, NOT_SENT % "Sit")
        from selenium.webdriver.common.action_chains import ActionChains
        body = self.driver.find_element("tag name", "body")
        ActionChains(self.driver).move_to_element(body).send_keys(" ").perform()
        wait_until(lambda: message(self.driver).text.startswith(NOT_SENT % "Stop walking"), 5)
        self.assertEqual(message(self.driver).text, NOT_SENT % "Stop walking" +
                         "; a walking robot is stopped once it is back")
        self.assertEqual(axe_findings(self.driver), [])

        # The robot is back: serve opens the link by itself, nobody presses Reconnect.
        self.start_sim()
        banner = self.driver.find_element("id", "banner")
        self.assertTrue(wait_until(lambda: not banner.is_displayed(), 15))
        # One more model check, and the walk left behind gets one walking stop, nothing else.
        log = self.served.sim_log()
        self.assertEqual(log.count(MODEL_CHECK), 2)
        after = log.split("# listening on")[2]
        self.assertEqual([l.split(" ", 1)[1] for l in after.splitlines()
                          if " PLAY" in l or " RUN" in l or " END" in l], [WALK_STOP])
        self.assertEqual(self.served.orders(), ["PLAY:ACTION:WALK:0:10000", WALK_STOP])
        wait_until(lambda: not any(s for _, s, _ in self.readings().values()), 15)
        self.assertEqual([n for n, (_, s, _) in self.readings().items() if s], [])
        self.assertIsNone(control(self.driver, "Sit").get_attribute("aria-disabled"))
        control(self.driver, "Sit").click()
        self.assertEqual(self.served.wait_orders(3)[-1], "PLAY:ACTION:SIT")
        time.sleep(0.5)
        self.assertEqual(self.served.sim_log().count(MODEL_CHECK), 2)


class WordsTest(StatesCase):
    def test_a_tap_is_confirmed_politely_and_the_word_fades(self):
        self.open_page()
        said = message(self.driver)
        self.assertEqual(said.get_attribute("role"), "status")
        self.assertEqual(said.get_attribute("aria-live"), "polite")
        for name, command in (("Sit", "PLAY:ACTION:SIT"), ("Look up", None),
                              ("Walk back-left", "PLAY:ACTION:WALK:-135:10000")):
            control(self.driver, name).click()
            wait_until(lambda: said.text == "sent: " + name, 5)
            self.assertEqual(said.text, "sent: " + name)
        self.assertEqual(self.served.wait_orders(3)[0], "PLAY:ACTION:SIT")
        # It fades by itself, and stays in the page for the next word.
        self.assertTrue(wait_until(lambda: self.driver.execute_script(
            "return getComputedStyle(arguments[0]).opacity", said) == "0", 10, 0.1))
        # An action from the list is named as it stands there.
        self.select_posture("SIT")
        name = self.action_names()[0]
        scroll_to(self.driver, control(self.driver, name)).click()
        wait_until(lambda: said.text == "sent: " + name, 5)
        self.assertEqual(said.text, "sent: " + name)

    def test_the_key_table_and_the_robot_in_the_heading(self):
        self.open_page()
        heading = self.driver.find_element("tag name", "h1")
        wait_until(lambda: ADDRESS in heading.text, 5)
        self.assertEqual(heading.text, "ROXU VMB-7 at " + ADDRESS)
        self.assertEqual(self.driver.title, "ROXU VMB-7 · " + ADDRESS)
        hint = control(self.driver, "Keys: ?")
        self.assertTrue(hint.is_displayed(), "a wide screen shows the hint")
        table = self.driver.find_element("id", "keys")
        self.assertFalse(table.is_displayed())
        from selenium.webdriver.common.action_chains import ActionChains
        from selenium.webdriver.common.keys import Keys
        body = self.driver.find_element("tag name", "body")
        ActionChains(self.driver).move_to_element(body).send_keys("?").perform()
        self.assertTrue(wait_until(table.is_displayed, 5))
        rows = dict((r.find_element("tag name", "th").text, r.find_element("tag name", "td").text)
                    for r in table.find_elements("tag name", "tr"))
        self.assertEqual(rows["space"], "stop walking")
        self.assertEqual(rows["1 2 3"], "stand, sit, lie down")
        self.assertEqual(rows["?"], "this table")
        # Keys read the table while it is open; they drive nothing.
        ActionChains(self.driver).send_keys("2").perform()
        ActionChains(self.driver).send_keys(Keys.ESCAPE).perform()
        self.assertTrue(wait_until(lambda: not table.is_displayed(), 5))
        time.sleep(0.3)
        self.assertEqual(self.served.orders(), [])
        hint.click()
        self.assertTrue(wait_until(table.is_displayed, 5))
        self.assertEqual(axe_findings(self.driver), [])
        control(self.driver, "Close").click()
        self.assertTrue(wait_until(lambda: not table.is_displayed(), 5))
        # And closed, the keys drive again.
        ActionChains(self.driver).move_to_element(body).send_keys("2").perform()
        self.assertEqual(self.served.wait_orders(1), ["PLAY:ACTION:SIT"])


class StillUnderTheFingerTest(StatesCase):
    """The walk pad under a held finger stays where it was, whatever the readings say and when
    the banner comes; at phone size by touch, at desktop size by mouse."""
    phone = True

    def pad(self):
        return self.driver.execute_script("""
            const r = document.querySelector('[data-command="fwd"]').getBoundingClientRect();
            return [r.x, r.y, r.width, r.height];""")

    def press(self, button):
        from selenium.webdriver.common.action_chains import ActionChains
        if self.phone:
            x, y = self.driver.execute_script("""
                const r = arguments[0].getBoundingClientRect();
                return [r.x + r.width / 2, r.y + r.height / 2];""", button)
            self.driver.execute_cdp_cmd("Input.dispatchTouchEvent", {
                "type": "touchStart", "touchPoints": [{"x": x, "y": y}]})
        else:
            ActionChains(self.driver).click_and_hold(button).perform()

    def test_the_pad_stays_put(self):
        self.open_page()
        if not self.phone:
            control(self.driver, "Hold to walk").click()
        self.assertTrue(control(self.driver, "Hold to walk").is_selected())
        forward = control(self.driver, "Walk forward")
        self.driver.execute_script("window.scrollTo(0, 0)")
        wait_until(lambda: status_text(self.driver, "distance") != "–", 10)
        before = self.pad()
        self.press(forward)
        self.assertEqual(self.served.wait_orders(1), ["PLAY:ACTION:WALK:0:10000"])
        # The longest words of the readings come while the finger is down.
        self.assertTrue(wait_until(lambda: status_text(self.driver, "busy") == "performing", 10))
        self.assertEqual(self.pad(), before, "performing moved the pad")
        # The link goes: the banner and every reading's age come, the pad stays.
        self.stop_sim()
        self.assertTrue(self.banner_up())
        wait_until(lambda: all(s for _, s, _ in self.readings().values()), 15)
        self.assertTrue(all(s for _, s, _ in self.readings().values()))
        self.assertEqual(self.pad(), before, "the banner or the ages moved the pad")
        # The banner lies over the page rather than in it, and the pad stays free of it.
        banner = self.driver.execute_script(
            "return document.getElementById('banner').getBoundingClientRect().top")
        self.assertGreater(banner, before[1] + before[3])
        self.assertEqual(self.driver.execute_script(
            "return getComputedStyle(document.getElementById('banner')).position"), "fixed")
        self.shoot(("phone" if self.phone else "desktop") + "-link-lost")


class StillUnderTheMouseTest(StillUnderTheFingerTest):
    phone = False


class StillBesideTheDrivingBarTest(StillUnderTheFingerTest):
    """The driver's pad stays put while another page asks to drive and after the driver's own
    stop is told on the bar."""

    def test_the_pad_stays_put(self):
        self.open_page()
        forward = control(self.driver, "Walk forward")
        self.driver.execute_script("window.scrollTo(0, 0)")
        wait_until(lambda: status_text(self.driver, "distance") != "–", 10)
        who = self.driver.find_element("id", "driving-who")
        before = self.pad()
        self.press(forward)
        self.assertEqual(self.served.wait_orders(1), ["PLAY:ACTION:WALK:0:10000"])
        self.assertTrue(wait_until(lambda: who.text == "You are driving.", 10), who.text)
        self.assertEqual(self.pad(), before)
        laptop = self.open_page(self.open_browser())
        watching = laptop.find_element("id", "driving-who")
        self.assertTrue(wait_until(lambda: watching.text.endswith(" is driving"), 10),
                        watching.text)
        control(laptop, "Ask to drive").click()
        request = self.driver.find_element("id", "drive-request")
        self.assertTrue(wait_until(request.is_displayed, 10))
        self.assertEqual(self.pad(), before, "the question moved the pad")
        self.shoot("phone-driver-asked")
        control(self.driver, "No").click()
        self.driver.execute_cdp_cmd("Input.dispatchTouchEvent", {"type": "touchEnd",
                                                                 "touchPoints": []})
        self.served.wait_orders(2)
        stop = control(self.driver, "Stop walking")
        x, y = self.driver.execute_script("""
            const r = arguments[0].getBoundingClientRect();
            return [r.x + r.width / 2, r.y + r.height / 2];""", stop)
        for kind, points in (("touchStart", [{"x": x, "y": y}]), ("touchEnd", [])):
            self.driver.execute_cdp_cmd("Input.dispatchTouchEvent",
                                        {"type": kind, "touchPoints": points})
        told = self.driver.find_element("id", "driving-told")
        self.assertTrue(wait_until(lambda: told.text == "You stopped the walk.", 10), told.text)
        self.assertEqual(self.pad(), before, "the told stop moved the pad")


class DrivingBarInItsRoomTest(StatesCase):
    """The driving bar comes with the first status; on a phone, on both views, what lies below
    it stays where it was drawn before that."""
    phone = True
    # The status stream waits for the test's word, so that the page is seen before its first
    # status as long as needed.
    HOLD_STREAM = """
        const plainFetch = window.fetch.bind(window);
        let release;
        const held = new Promise((resolve) => { release = resolve; });
        window.releaseStream = () => release();
        window.fetch = (input, init) => String(input).includes('/api/events')
            ? held.then(() => plainFetch(input, init)) : plainFetch(input, init);"""

    def test_the_first_word_moves_nothing(self):
        self.driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument",
                                    {"source": self.HOLD_STREAM})
        program = self.served.url.replace("/#key=", "/program#key=")
        for url, below in ((self.served.url, '[data-command="fwd"]'), (program, "#run")):
            self.driver.get(url)
            self.assertTrue(served.wait_ready(self.driver), url)
            self.driver.execute_script("window.scrollTo(0, 0)")
            where = """const r = document.querySelector(arguments[0]).getBoundingClientRect();
                       return [r.x, r.y, r.width, r.height];"""
            self.assertEqual(self.driver.execute_script(
                "return document.getElementById('driving-who').textContent"), "",
                "a status came through the hold")
            who = self.driver.find_element("id", "driving-who")
            before = self.driver.execute_script(where, below)
            self.driver.execute_script("window.releaseStream()")
            self.assertTrue(wait_until(lambda: who.text == "You are driving." or
                                       who.text == "Nobody is driving yet.", 10), who.text)
            self.assertEqual(self.driver.execute_script(where, below), before, url)


class SilentRobotStillTest(FakeRobotCase):
    """A robot that passes the model check and answers nothing more: every value comes to say
    "no answer" and the banner comes, on a phone, and the pad stays where it was."""
    VALUES = {"RoxuType": "7"}

    def setUp(self):
        from fake_robot import FakeRobot
        self.robot = FakeRobot(ADDRESS, self.VALUES)
        self.served = served.Served(ADDRESS, robot=self.robot)
        self.drivers = []
        self.driver = self.open_browser(phone=True)

    pad = StillUnderTheFingerTest.pad

    def test_no_answer_and_the_banner_move_nothing(self):
        self.open_page()
        wait_until(lambda: served.status_count(self.driver) >= 1, 10)
        before = self.pad()
        banner = self.driver.find_element("id", "banner")
        # A whole cycle of unanswered questions, each given up after the link's 3.24 s.
        self.assertTrue(wait_until(banner.is_displayed, 40, 0.1))
        for name in READINGS:
            self.assertEqual(status_text(self.driver, name), "no answer", name)
        self.assertEqual(self.pad(), before)
        # The robot still takes commands: the controls stay on, a tap goes.
        self.assertIsNone(control(self.driver, "Sit").get_attribute("aria-disabled"))


if __name__ == "__main__":
    unittest.main()
