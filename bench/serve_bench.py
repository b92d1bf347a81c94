"""roxu serve's figures against their baselines, measured and printed, never judged:
a tap to its command in roxu-sim's log against the sender's 100 ms pause, a status answer to
the page's stream, a stop while connections without the key crowd the server, the page's load
to ready in headless Chromium against an empty page, and the page's weight; the Program view's
weight, uncompressed and as served to a browser that takes gzip, its load to ready against the
page's, and a block's change to its text.

Usage: serve_bench.py BUILD_DIR (inside a private network namespace; scripts/bench.sh runs it).
"""
import http.client
import os
import socket
import statistics
import subprocess
import sys
import time

BUILD = sys.argv[1] if len(sys.argv) > 1 else "build/default"
os.environ.setdefault("ROXU", os.path.join(BUILD, "cli", "roxu"))
os.environ.setdefault("ROXU_SIM", os.path.join(BUILD, "sim", "roxu-sim"))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests",
                                "browser"))
import served  # noqa: E402

ADDRESS = "127.0.121.1"
PAUSE_MS = 100.0
TAPS = 30
STOPS = 20
LOADS = 10
CHANGES = 40


def now_ms():
    return time.monotonic() * 1000.0


def post(s, body):
    connection = http.client.HTTPConnection(ADDRESS, served.SERVE_PORT, timeout=10)
    connection.request("POST", "/api/order", body=body, headers=dict(
        served.keyed(s), **{"Content-Type": "application/json"}))
    status = connection.getresponse().status
    connection.close()
    return status


def taps(s):
    # One tap at a time while the robot is idle: from the tap to the command in the log.
    latencies = []
    for i in range(TAPS):
        before = len(s.timed_orders())
        started = now_ms()
        post(s, '{"command":"%s"}' % ("sit" if i % 2 else "stand"))
        served.wait_until(lambda: len(s.timed_orders()) > before, 5, 0.001)
        latencies.append(s.timed_orders()[-1][0] - started)
        time.sleep(0.15)
    # Taps faster than the robot takes them: the commands follow each other at the pace of
    # the sender's pause.
    before = len(s.timed_orders())
    sent = 0
    while sent < TAPS:
        if post(s, '{"command":"%s"}' % ("sit" if sent % 2 else "stand")) == 202:
            sent += 1
        else:
            time.sleep(0.02)
    served.wait_until(lambda: len(s.timed_orders()) >= before + TAPS, 10)
    stamps = [t for t, _ in s.timed_orders()[before:]]
    gaps = [b - a for a, b in zip(stamps, stamps[1:])]
    idle = statistics.median(latencies)
    gap = statistics.median(gaps)
    print("tap to roxu-sim's log, robot idle: median %.1f ms (%.2f of the 100 ms pause)"
          % (idle, idle / PAUSE_MS))
    print("taps back to back: median %.1f ms between commands = %.3f x the 100 ms pause"
          " (aim 1.10 or less)" % (gap, gap / PAUSE_MS))


def stop_under_crowd(s):
    # 64 connections without the key from other addresses hold every place and come back as
    # they are closed; the page's stream is open. From the stop to the walking stop in the log.
    crowd = served.KeylessCrowd(ADDRESS)
    stream = socket.create_connection((ADDRESS, served.SERVE_PORT), 10)
    try:
        served.wait_until(lambda: crowd.answers >= 64, 10)
        stream.sendall(("GET /api/events HTTP/1.1\r\nHost: %s:%d\r\n%s\r\n"
                        % (ADDRESS, served.SERVE_PORT, "".join(
                            "%s: %s\r\n" % h for h in served.keyed(s)))).encode())
        latencies = []
        for _ in range(STOPS):
            before = len(s.timed_orders())
            post(s, '{"command":"fwd"}')
            served.wait_until(lambda: len(s.timed_orders()) > before, 5, 0.001)
            # Past the sender's pause after the walk.
            time.sleep(0.3)
            before = len(s.timed_orders())
            started = now_ms()
            post(s, '{"command":"stop"}')
            served.wait_until(lambda: len(s.timed_orders()) > before, 5, 0.001)
            latencies.append(s.timed_orders()[-1][0] - started)
    finally:
        stream.close()
        crowd.stop()
    print("stop to roxu-sim's log under a crowd of 64 keyless connections: median %.1f ms over"
          " %d stops, the longest %.1f ms (aim 200 ms or less)"
          % (statistics.median(latencies), len(latencies), max(latencies)))


def status_latency(s):
    # A page's stream, read as it comes; each event matched with the question behind it.
    sock = socket.create_connection((ADDRESS, served.SERVE_PORT), 10)
    sock.sendall(("GET /api/events HTTP/1.1\r\nHost: %s:%d\r\nX-Roxu-Key: %s\r\n\r\n"
                  % (ADDRESS, served.SERVE_PORT, s.key)).encode())
    arrivals = []
    stop = now_ms() + 8000
    data = b""
    sock.settimeout(1.0)
    while now_ms() < stop:
        try:
            chunk = sock.recv(4096)
        except socket.timeout:
            continue
        if not chunk:
            break
        stamp = now_ms()
        data += chunk
        while b"\n\n" in data:
            event, data = data.split(b"\n\n", 1)
            if event.startswith(b"data: "):
                arrivals.append(stamp)
    sock.close()
    questions = []
    for line in s.sim_log().splitlines():
        stamp, _, text = line.partition(" ")
        if text.startswith("PRINT:") and "RoxuType" not in text:
            questions.append(float(stamp))
    delays = []
    for arrival in arrivals[1:]:
        # The step of the cycle that asks nothing pushes nothing new: only events that follow
        # a question of their own tick count.
        asked = [q for q in questions if q <= arrival]
        if asked and arrival - asked[-1] < 400:
            delays.append(arrival - asked[-1])
    median = statistics.median(delays)
    print("status question in roxu-sim's log to the page's stream: median %.1f ms over %d"
          " events (aim 20 ms or less)" % (median, len(delays)))


def load_times(driver, url, ready):
    times = []
    for _ in range(LOADS):
        driver.get("about:blank")
        started = now_ms()
        driver.get(url)
        served.wait_until(lambda: driver.execute_script(ready), 20, 0.002)
        times.append(now_ms() - started)
    return statistics.median(times)


def page_load(s):
    empty_dir = os.path.join(os.path.dirname(s.sim_log_path), "empty")
    os.makedirs(empty_dir, exist_ok=True)
    with open(os.path.join(empty_dir, "index.html"), "w") as f:
        f.write("<!doctype html><title>empty</title>\n")
    other = subprocess.Popen([sys.executable, "-m", "http.server", "--bind", ADDRESS, "21089"],
                             cwd=empty_dir, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    driver = served.browser()
    try:
        served.wait_until(lambda: _listening(21089), 10)
        empty = load_times(driver, "http://%s:21089/" % ADDRESS,
                           "return document.readyState === 'complete'")
        page = load_times(driver, s.url,
                          "return document.documentElement.dataset.ready === 'true'")
    finally:
        driver.quit()
        other.terminate()
        other.wait(5)
    print("page load to ready in headless Chromium: median %.0f ms against %.0f ms for an"
          " empty page = %.2f (aim 2.0 or less)" % (page, empty, page / empty))


def _listening(port):
    try:
        socket.create_connection((ADDRESS, port), 0.5).close()
        return True
    except OSError:
        return False


def weight(s):
    sizes = {}
    for path in ("/", "/page.js", "/page.css", "/api/catalogue"):
        connection = http.client.HTTPConnection(ADDRESS, served.SERVE_PORT, timeout=10)
        connection.request("GET", path, headers={"X-Roxu-Key": s.key})
        sizes[path] = len(connection.getresponse().read())
        connection.close()
    files = sizes["/"] + sizes["/page.js"] + sizes["/page.css"]
    print("page weight, uncompressed: %.1f KB (HTML %d, script %d, style %d bytes; aim 100 KB"
          " or less), and the catalogue it loads %.1f KB"
          % (files / 1000, sizes["/"], sizes["/page.js"], sizes["/page.css"],
             sizes["/api/catalogue"] / 1000))
    print("page weight with its catalogue: %.1f KB" % ((files + sizes["/api/catalogue"]) / 1000))


def fetched_size(path, encoding):
    connection = http.client.HTTPConnection(ADDRESS, served.SERVE_PORT, timeout=10)
    connection.request("GET", path, headers={"Accept-Encoding": encoding})
    size = len(connection.getresponse().read())
    connection.close()
    return size


# A block's field changed, to the routine text changed in the page: one change at a time, in a
# program of forty lines.
CHANGE_TO_TEXT = """
const [count, done] = arguments;
const block = roxuProgram.workspace.getAllBlocks(true).find((b) => b.type === 'roxu_walk');
const text = document.getElementById('routine');
const times = [];
function one() {
  if (times.length === count) return done(times);
  const started = performance.now();
  const seen = new MutationObserver(() => {
    seen.disconnect();
    times.push(performance.now() - started);
    setTimeout(one, 30);
  });
  seen.observe(text, { childList: true, characterData: true, subtree: true });
  block.setFieldValue(times.length % 2 ? 'fwd' : 'bwd', 'DIR');
}
one();
"""


def program_view(s):
    program = s.url.replace("/#key=", "/program#key=")
    ready = "return document.documentElement.dataset.ready === 'true'"
    driver = served.browser()
    try:
        driver.get(program)
        served.wait_until(lambda: driver.execute_script(ready), 20)
        files = ["/program"] + sorted({p for p in driver.execute_script(
            "return performance.getEntriesByType('resource').map((r) => new URL(r.name).pathname)")
            if not p.startswith("/api/")})
        driver.execute_script("roxuProgram.load(arguments[0])",
                              "send stand\nsend fwd\nsleep 100\nsend stop\n" * 10)
        driver.set_script_timeout(60)
        changes = driver.execute_async_script(CHANGE_TO_TEXT, CHANGES)
        page = load_times(driver, s.url, ready)
        view = load_times(driver, program, ready)
    finally:
        driver.quit()
    plain = sum(fetched_size(p, "identity") for p in files)
    packed = sum(fetched_size(p, "gzip") for p in files)
    blockly = fetched_size("/blockly/blockly.js", "identity")
    print("Program view weight, uncompressed: %.1f KB in %d files, Blockly's script %.1f KB of it"
          " (aim 1500 KB or less)" % (plain / 1000, len(files), blockly / 1000))
    print("Program view weight as served to a browser that takes gzip: %.1f KB (%.0f%% of it)"
          % (packed / 1000, 100.0 * packed / plain))
    print("Program view load to ready in headless Chromium: median %.0f ms against %.0f ms for"
          " the page = %.2f (aim 2.5 or less)" % (view, page, view / page))
    print("Program view block change to its text updated: median %.1f ms over %d changes, the"
          " slowest %.1f ms (aim 16 ms or less: one frame)"
          % (statistics.median(changes), len(changes), max(changes)))


def main():
    s = served.Served(ADDRESS, serve_args=["--quiet"])
    try:
        weight(s)
        taps(s)
        status_latency(s)
        stop_under_crowd(s)
        page_load(s)
        program_view(s)
    finally:
        s.stop()


if __name__ == "__main__":
    main()
