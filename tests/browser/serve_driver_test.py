"""One driver at a time on roxu serve's page, in two and three headless Chromium windows against
roxu-sim: who drives, asking and the driver's answer, the question that runs out, the walking stop
from a watcher told to every page, a name given once, and --single-driver off. roxu-sim's log
must hold the driver's orders only.

Run one case: serve_driver_test.py DriverTest.test_ask_grant_and_deny (ctest runs each on its own
loopback address, given as ROXU_TEST_ADDRESS).
"""
import os
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import served  # noqa: E402
from served import WALK_STOP, control, wait_until  # noqa: E402

ADDRESS = os.environ.get("ROXU_TEST_ADDRESS", "127.0.120.100")
SHOTS = os.environ.get("ROXU_SCREENSHOTS", "")
STAND = "PLAY:ACTION:STAND"
SIT = "PLAY:ACTION:SIT"
LIE = "PLAY:ACTION:LIE"
FORWARD = "PLAY:ACTION:WALK:0:10000"
# Longer than the driver's 10 s to answer, however slow the machine.
QUESTION_LIMIT = 25.0

# A watcher's page sends an order behind its disabled controls' back, as a page of its own
# script would: the server's answer and its text.
FORCE_ORDER = """
    const done = arguments[arguments.length - 1];
    fetch('/api/order', {method: 'POST', body: JSON.stringify(arguments[0]),
        headers: {'Content-Type': 'application/json',
                  'X-Roxu-Key': new URLSearchParams(location.hash.slice(1)).get('key')}})
      .then(async (r) => done([r.status, (await r.json()).error || '']), (e) => done([0, '' + e]));
"""


class DriverCase(unittest.TestCase):
    serve_args = ()

    def setUp(self):
        self.served = served.Served(ADDRESS, serve_args=self.serve_args)
        self.drivers = []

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

    def page(self, phone=False):
        """A window of its own on the page, ready, and known to the server by its number."""
        driver = served.browser(phone=phone)
        self.drivers.append(driver)
        driver.get(self.served.url)
        self.assertTrue(served.wait_ready(driver), "the page never became ready")
        self.assertTrue(wait_until(lambda: self.number(driver) > 0, 10), "the page has no number")
        return driver

    def number(self, driver):
        return int(driver.execute_script("return Number(document.documentElement.dataset.page || 0)"))

    def who(self, driver):
        return driver.find_element("id", "driving-who").text

    def told(self, driver):
        return driver.find_element("id", "driving-told").text

    def wait_who(self, driver, text, limit=10.0):
        self.assertTrue(wait_until(lambda: self.who(driver) == text, limit),
                        "%r, not %r" % (self.who(driver), text))

    def wait_told(self, driver, text, limit=10.0):
        self.assertTrue(wait_until(lambda: self.told(driver) == text, limit),
                        "%r, not %r" % (self.told(driver), text))

    def shoot(self, name, driver):
        if SHOTS:
            os.makedirs(SHOTS, exist_ok=True)
            driver.save_screenshot(os.path.join(SHOTS, name + ".png"))

    def force(self, driver, body):
        return driver.execute_async_script(FORCE_ORDER, body)

    def orders(self, limit=1.0):
        """The commands roxu-sim received, after a moment for any late one to land."""
        time.sleep(limit)
        return self.served.orders()


class DriverTest(DriverCase):
    def test_the_first_page_to_order_drives_and_the_others_watch(self):
        phone = self.page(phone=True)
        laptop = self.page()
        for driver in (phone, laptop):
            self.wait_who(driver, "Nobody is driving yet.")
        control(phone, "Stand").click()
        self.assertEqual(self.served.wait_orders(1), [STAND])
        self.wait_who(phone, "You are driving.")
        self.wait_who(laptop, "Phone 1 is driving")
        # The watcher sees the status live, its controls off but the stop, and may ask.
        count = served.status_count(laptop)
        self.assertTrue(wait_until(lambda: served.status_count(laptop) > count + 2, 10))
        self.assertFalse(control(laptop, "Sit").is_enabled())
        self.assertFalse(control(laptop, "Walk forward").is_enabled())
        self.assertFalse(control(laptop, "Look up").is_enabled())
        self.assertTrue(control(laptop, "Stop walking").is_enabled())
        self.assertTrue(control(laptop, "Ask to drive").is_displayed())
        self.assertFalse(phone.find_element("id", "ask-drive").is_displayed())
        self.assertTrue(control(phone, "Sit").is_enabled())
        # The server refuses what the watcher's page sends anyway, by key or behind the
        # controls' back, and says who drives.
        laptop.find_element("tag name", "body").send_keys("3")
        self.assertTrue(wait_until(
            lambda: laptop.find_element("id", "message").text == "Phone 1 is driving.", 10))
        self.assertEqual(self.force(laptop, {"command": "sit"}), [423, "Phone 1 is driving"])
        self.assertEqual(self.force(laptop, {"hold": "h1", "command": "fwd"})[0], 423)
        # The actions found in the watcher's list are off too.
        from selenium.webdriver.support.ui import Select
        Select(control(laptop, "Start posture")).select_by_visible_text("STAND")
        plays = laptop.find_elements("css selector", "#action-list .play")
        self.assertTrue(plays)
        self.assertFalse(any(p.is_enabled() for p in plays))
        # The Program view's Run is an order too.
        laptop.get(self.served.url.replace("/#key=", "/program#key="))
        self.assertTrue(served.wait_ready(laptop))
        laptop.execute_script("window.roxuProgram.load('send sit\\n')")
        self.wait_who(laptop, "Phone 1 is driving")
        self.assertFalse(laptop.find_element("id", "run").is_enabled())
        self.assertEqual(self.force(laptop, {"command": "lie"})[0], 423)
        # The driver drives on.
        control(phone, "Sit").click()
        self.assertEqual(self.served.wait_orders(2), [STAND, SIT])
        self.assertEqual(self.orders(), [STAND, SIT])

    def test_ask_grant_and_deny(self):
        phone = self.page(phone=True)
        laptop = self.page()
        control(phone, "Stand").click()
        self.wait_who(laptop, "Phone 1 is driving")
        control(laptop, "Ask to drive").click()
        request = phone.find_element("id", "drive-request")
        self.assertTrue(wait_until(request.is_displayed, 10))
        self.assertEqual(phone.find_element("id", "drive-request-text").text, "Let Laptop 2 drive?")
        self.assertFalse(control(laptop, "Ask to drive").is_enabled(), "one question at a time")
        self.shoot("driving-asked-phone", phone)
        self.shoot("driving-asking-desktop", laptop)
        control(phone, "No").click()
        self.wait_told(laptop, "Phone 1 keeps driving.")
        self.assertTrue(wait_until(lambda: not request.is_displayed(), 10))
        self.assertEqual(self.force(laptop, {"command": "sit"})[0], 423)

        control(laptop, "Ask to drive").click()
        self.assertTrue(wait_until(request.is_displayed, 10))
        control(phone, "Yes").click()
        self.wait_who(laptop, "You are driving.")
        self.wait_who(phone, "Laptop 2 is driving")
        self.assertTrue(wait_until(lambda: control(laptop, "Sit").is_enabled(), 10))
        control(laptop, "Sit").click()
        self.assertEqual(self.served.wait_orders(2), [STAND, SIT])
        self.assertEqual(self.force(phone, {"command": "lie"}), [423, "Laptop 2 is driving"])
        self.assertEqual(self.orders(), [STAND, SIT])

    def test_an_unanswered_question_passes_control_in_ten_seconds(self):
        first, second, third = self.page(), self.page(), self.page()
        control(first, "Stand").click()
        self.wait_who(third, "Laptop 1 is driving")
        control(second, "Ask to drive").click()
        self.assertTrue(wait_until(first.find_element("id", "drive-request").is_displayed, 10))
        # Another watcher may not ask while one waits.
        self.assertTrue(wait_until(lambda: not control(third, "Ask to drive").is_enabled(), 10))
        # Nobody answers.
        self.wait_who(second, "You are driving.", QUESTION_LIMIT)
        self.wait_who(first, "Laptop 2 is driving")
        self.wait_who(third, "Laptop 2 is driving")
        self.assertFalse(first.find_element("id", "drive-request").is_displayed())
        control(second, "Lie down").click()
        self.assertEqual(self.served.wait_orders(2), [STAND, LIE])
        self.assertEqual(self.force(first, {"command": "sit"})[0], 423)
        self.assertEqual(self.orders(), [STAND, LIE])

    def test_stop_from_a_watcher_goes_and_is_told_to_every_page(self):
        first, second, third = self.page(), self.page(), self.page()
        control(first, "Walk forward").click()
        self.assertEqual(self.served.wait_orders(1), [FORWARD])
        self.wait_who(third, "Laptop 1 is driving")
        control(third, "Stop walking").click()
        self.assertEqual(self.served.wait_orders(2), [FORWARD, WALK_STOP])
        self.wait_told(first, "Laptop 3 stopped the walk.")
        self.wait_told(second, "Laptop 3 stopped the walk.")
        self.wait_told(third, "You stopped the walk.")
        # The stop took no seat: the driver drives on, the watcher still watches.
        self.wait_who(third, "Laptop 1 is driving")
        self.assertEqual(self.force(third, {"command": "fwd"})[0], 423)
        control(first, "Sit").click()
        self.assertEqual(self.served.wait_orders(3), [FORWARD, WALK_STOP, SIT])
        self.assertEqual(self.orders(), [FORWARD, WALK_STOP, SIT])

    def test_a_driver_that_vanishes_is_stopped_though_others_watch(self):
        driver, watcher = self.page(), self.page()
        control(driver, "Walk forward").click()
        self.assertEqual(self.served.wait_orders(1), [FORWARD])
        self.wait_who(watcher, "Laptop 1 is driving")
        # The driver's page freezes as a phone that sleeps; the watcher's page beats on, which
        # must not keep the driver's walk going.
        driver.execute_cdp_cmd("Page.setWebLifecycleState", {"state": "frozen"})
        self.assertEqual(self.served.wait_orders(2), [FORWARD, WALK_STOP])
        message = watcher.find_element("id", "message")
        self.assertTrue(wait_until(
            lambda: message.text == "stopped: this page was not heard from for 2 s", 10),
            message.text)
        self.assertEqual(self.orders(), [FORWARD, WALK_STOP])

    def test_a_name_given_once_is_kept_and_shown(self):
        first, second = self.page(), self.page()
        summary = second.find_element("id", "page-summary")
        self.assertTrue(wait_until(summary.is_displayed, 10))
        summary.click()
        self.assertEqual(second.find_element("id", "page-summary").text, "This page: Laptop 2")
        field = control(second, "Your name")
        field.send_keys("Kitchen")
        control(second, "Save name").click()
        self.wait_told(second, "This page is called Kitchen.")
        control(second, "Stand").click()
        self.wait_who(first, "Kitchen is driving")
        # A reload keeps the name and the seat: the same tab is the same page.
        second.refresh()
        self.assertTrue(served.wait_ready(second))
        self.assertTrue(wait_until(lambda: second.find_element(
            "id", "page-summary").text == "This page: Kitchen", 10))
        self.assertEqual(second.find_element("id", "page-name").get_attribute("value"), "Kitchen")
        self.wait_who(second, "You are driving.")
        control(second, "Sit").click()
        self.assertEqual(self.served.wait_orders(2), [STAND, SIT])
        self.assertEqual(self.force(first, {"command": "lie"}), [423, "Kitchen is driving"])
        self.assertEqual(self.orders(), [STAND, SIT])


class OffTest(DriverCase):
    serve_args = ("--single-driver", "off")

    def test_every_page_drives(self):
        first, second = self.page(), self.page()
        control(first, "Stand").click()
        self.assertEqual(self.served.wait_orders(1), [STAND])
        control(second, "Sit").click()
        self.assertEqual(self.served.wait_orders(2), [STAND, SIT])
        control(first, "Lie down").click()
        self.assertEqual(self.served.wait_orders(3), [STAND, SIT, LIE])
        for driver in (first, second):
            self.assertFalse(driver.find_element("id", "driving").is_displayed())
            self.assertTrue(control(driver, "Sit").is_enabled())


if __name__ == "__main__":
    unittest.main()
