"""roxu serve and roxu-sim on a loopback address of their own, and headless Chromium on the page.

Shared by the page's browser tests, its hostile-load tests and its benchmarks.
"""
import os
import re
import signal
import socket
import subprocess
import tempfile
import threading
import time
import urllib.parse

ROXU = os.environ.get("ROXU", "roxu")
# What roxu is run through, such as "wine" for roxu.exe; nothing for a native roxu.
ROXU_RUNNER = os.environ.get("ROXU_RUNNER", "").split()
ROXU_SIM = os.environ.get("ROXU_SIM", "roxu-sim")
CHROMIUM = "/usr/bin/chromium"
CHROMEDRIVER = "/usr/bin/chromedriver"
# The page's port, another where a test beside these listens on every interface's 21080.
SERVE_PORT = int(os.environ.get("ROXU_SERVE_PORT", "21080"))
# A program under wine takes seconds more to start, more so with other tests beside it.
START_LIMIT = 30.0 if ROXU_RUNNER else 10.0
# Every run ends by itself should a test die on the way.
SIM_LIFETIME_SECONDS = "300"


# The name a script's requests give themselves, as each page's do, so that one driver at a time
# knows them for one page.
SCRIPT_PAGE = "5c71a3e0d2b94f86a1e07c3d9b2f4e58"


def keyed(s):
    """The headers of a request with the key of Served s, from its own origin, as one page."""
    return [("X-Roxu-Key", s.key), ("Origin", s.origin), ("X-Roxu-Page", SCRIPT_PAGE)]


def wait_until(done, limit=10.0, step=0.02):
    until = time.monotonic() + limit
    while True:
        value = done()
        if value:
            return value
        if time.monotonic() > until:
            return value
        time.sleep(step)


class Served:
    """roxu-sim on ADDRESS:21002 and roxu serve for it on ADDRESS:SERVE_PORT."""

    def __init__(self, address, serve_args=(), sim_args=(), robot=None):
        """robot: a robot already listening on address:21002 in place of roxu-sim."""
        self.address = address
        self.origin = "http://%s:%d" % (address, SERVE_PORT)
        self._dir = tempfile.TemporaryDirectory(prefix="roxu-serve-test-")
        self.sim_log_path = os.path.join(self._dir.name, "sim.log")
        self.serve_log_path = os.path.join(self._dir.name, "serve.log")
        self._files = []
        self.sim = None
        open(self.sim_log_path, "wb").close()
        if robot is None:
            self.sim = self.start_sim(sim_args)
        if robot is None and not wait_until(lambda: "# listening on" in self.sim_log(),
                                            START_LIMIT):
            self.stop()
            raise RuntimeError("roxu-sim did not listen on " + address)
        environment = dict(os.environ)
        # The programs roxu serve keeps go to the run's own folder.
        self.data_path = os.path.join(self._dir.name, "data")
        environment["XDG_DATA_HOME"] = self.data_path
        if "ASAN_OPTIONS" in environment:
            # Freed memory would wait in the sanitizer's quarantine and read as growth.
            environment["ASAN_OPTIONS"] += ":quarantine_size_mb=0:thread_local_quarantine_size_kb=0"
        self.serve = subprocess.Popen(
            ROXU_RUNNER + [ROXU, "-a", address, "serve", "--listen",
                           "%s:%d" % (address, SERVE_PORT)]
            + list(serve_args), env=environment,
            stdout=self._file(self.serve_log_path, "wb"), stderr=subprocess.STDOUT)
        self.url = wait_until(self._printed_url, START_LIMIT)
        if not self.url:
            log = self.serve_log()
            self.stop()
            raise RuntimeError("roxu serve printed no address: " + log)
        self.key = urllib.parse.urlsplit(self.url).fragment.split("=", 1)[1]

    def _file(self, path, mode):
        f = open(path, mode)
        self._files.append(f)
        return f

    def start_sim(self, sim_args=()):
        """roxu-sim, its log added to the one before."""
        return subprocess.Popen(
            [ROXU_SIM, self.address, "--exit-after-seconds", SIM_LIFETIME_SECONDS,
             "--timestamps"] + list(sim_args),
            stdout=self._file(self.sim_log_path, "ab"), stderr=subprocess.DEVNULL)

    def _printed_url(self):
        for line in self.serve_log().splitlines():
            if line.startswith("http://"):
                return line.strip()
        return None

    def sim_log(self):
        with open(self.sim_log_path, "rb") as f:
            return f.read().decode("latin-1")

    def serve_log(self):
        with open(self.serve_log_path, "rb") as f:
            return f.read().decode("utf-8", "replace")

    def timed_orders(self):
        """(milliseconds, command) for every command but the status questions."""
        orders = []
        for line in self.sim_log().splitlines():
            stamp, _, text = line.partition(" ")
            if not text or text.startswith("#") or text.startswith("PRINT:"):
                continue
            orders.append((float(stamp), text))
        return orders

    def orders(self):
        return [text for _, text in self.timed_orders()]

    def wait_orders(self, count, limit=10.0):
        wait_until(lambda: len(self.orders()) >= count, limit)
        return self.orders()

    def questions(self):
        return [l for l in self.sim_log().splitlines() if " PRINT:" in l]

    def rss_kib(self):
        with open("/proc/%d/status" % self.serve.pid) as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
        return 0

    def interrupt(self, limit=10.0):
        """Ctrl-C to roxu serve; its exit status."""
        if self.serve.poll() is None:
            self.serve.send_signal(signal.SIGINT)
        try:
            return self.serve.wait(limit)
        except subprocess.TimeoutExpired:
            self.serve.kill()
            return self.serve.wait()

    def stop(self):
        if getattr(self, "serve", None) is not None and self.serve.poll() is None:
            self.interrupt()
        if self.sim is not None and self.sim.poll() is None:
            self.sim.terminate()
            try:
                self.sim.wait(5)
            except subprocess.TimeoutExpired:
                self.sim.kill()
                self.sim.wait()
        for f in self._files:
            f.close()
        self._files = []
        self._dir.cleanup()


class KeylessCrowd:
    """Connections without the key from addresses other than the user's, each asking for the
    page now and then and connecting again at once when the server closes it: per_address from
    each of addresses, until stop()."""

    def __init__(self, address, addresses=8, per_address=8, every=3.0):
        self.host = "%s:%d" % (address, SERVE_PORT)
        self._target = (address, SERVE_PORT)
        self._every = every
        self._lock = threading.Lock()
        self._stopping = threading.Event()
        self.answers = 0
        self.closed = 0
        self.refused = 0
        sources = ["127.0.123.%d" % (i + 1) for i in range(addresses)]
        self._threads = [threading.Thread(target=self._hold, args=(source,), daemon=True)
                         for source in sources for _ in range(per_address)]
        for t in self._threads:
            t.start()

    def _count(self, name):
        with self._lock:
            setattr(self, name, getattr(self, name) + 1)

    def _hold(self, source):
        ask = ("GET / HTTP/1.1\r\nHost: %s\r\n\r\n" % self.host).encode()
        while not self._stopping.is_set():
            try:
                s = socket.create_connection(self._target, 5, source_address=(source, 0))
            except OSError:
                self._stopping.wait(0.05)
                continue
            try:
                while not self._stopping.is_set():
                    s.sendall(ask)
                    data = s.recv(65536)
                    if not data:
                        break
                    if data.startswith(b"HTTP/1.1 503"):
                        self._count("refused")
                        break
                    self._count("answers")
                    # The rest of the answer, then a quiet while on the open connection.
                    s.settimeout(0.2)
                    try:
                        while s.recv(65536):
                            pass
                    except OSError:
                        pass
                    s.settimeout(5)
                    if self._stopping.wait(self._every):
                        break
                self._count("closed")
            except OSError:
                self._count("closed")
            finally:
                s.close()
            self._stopping.wait(0.05)

    def stop(self):
        self._stopping.set()
        for t in self._threads:
            t.join(10)


def browser(width=1100, height=850, phone=False, dark=False, rebind=None):
    """Headless Chromium through chromedriver; a 360 x 640 touch phone when phone is set;
    rebind (name, address) makes a name resolve to a loopback address, as DNS rebinding would."""
    from selenium import webdriver
    from selenium.webdriver.chrome.options import Options
    from selenium.webdriver.chrome.service import Service

    options = Options()
    options.binary_location = CHROMIUM
    options.add_argument("--headless=new")
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")
    options.add_argument("--disable-gpu")
    options.add_argument("--disable-dev-shm-usage")
    options.add_argument("--no-first-run")
    options.add_argument("--disable-background-networking")
    options.add_argument("--disable-component-update")
    options.add_argument("--disable-sync")
    options.add_argument("--user-data-dir=" + tempfile.mkdtemp(prefix="roxu-chromium-"))
    options.add_argument("--window-size=%d,%d" % (width, height))
    if rebind:
        options.add_argument("--host-resolver-rules=MAP %s %s" % rebind)
    driver = webdriver.Chrome(service=Service(CHROMEDRIVER), options=options)
    driver.set_page_load_timeout(20)
    driver.set_script_timeout(20)
    if phone:
        driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
            "width": 360, "height": 640, "deviceScaleFactor": 2, "mobile": True})
        driver.execute_cdp_cmd("Emulation.setTouchEmulationEnabled",
                               {"enabled": True, "maxTouchPoints": 5})
    if dark:
        driver.execute_cdp_cmd("Emulation.setEmulatedMedia", {
            "features": [{"name": "prefers-color-scheme", "value": "dark"}]})
    return driver


def wait_ready(driver, limit=15.0):
    return wait_until(
        lambda: driver.execute_script("return document.documentElement.dataset.ready === 'true'"),
        limit)


def control(driver, name):
    """The control whose accessible name is name: by its label, then checked as computed."""
    from selenium.webdriver.common.by import By

    literal = '"%s"' % name if '"' not in name else "'%s'" % name
    found = driver.find_elements(
        By.XPATH, "//*[@aria-label=%s] | //button[normalize-space(.)=%s]" % (literal, literal))
    for label in driver.find_elements(By.XPATH, "//label[normalize-space(.)=%s]" % literal):
        target = label.get_attribute("for")
        if target:
            found += driver.find_elements(By.ID, target)
        found += label.find_elements(By.XPATH, ".//input|.//select")
    for element in found:
        if element.accessible_name == name:
            return element
    raise AssertionError("no control named %r" % name)


def status_text(driver, field):
    return driver.find_element("id", field + "-value").text


def status_count(driver):
    return int(driver.execute_script(
        "return Number(document.documentElement.dataset.statusCount || 0)"))


WALK_STOP = "PLAY:ACTION:STOP_WALK"
HEAD = re.compile(r"PLAY:ACTION:MOVE\.HEAD\.FAST:(-?\d+):(-?\d+)")
