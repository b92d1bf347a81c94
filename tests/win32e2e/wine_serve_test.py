"""roxu.exe serve under wine against the Linux roxu-sim on loopback: the page's files as built
in, the catalogue and the status stream for the key only, orders whose commands reach the
robot, a taken port refused, and the end that stops a walking robot.
"""
import json
import os
import socket
import sys
import unittest
import urllib.error
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(SOURCE, "tests", "browser"))
import served  # noqa: E402
from served import wait_until  # noqa: E402

ADDRESS = os.environ.get("ROXU_TEST_ADDRESS", "127.0.53.1")
LIMIT = 20.0


def fetch(s, path, key=None, body=None):
    """(status, headers, body) of a request to the page's server, as the page would send it."""
    headers = {"Origin": s.origin}
    if key is not None:
        headers["X-Roxu-Key"] = key
        # One page, named as the page names itself, now that pages drive one at a time.
        headers["X-Roxu-Page"] = served.SCRIPT_PAGE
    if body is not None:
        headers["Content-Type"] = "application/json"
    request = urllib.request.Request(s.origin + path, headers=headers,
                                     data=body.encode() if body is not None else None)
    try:
        with urllib.request.urlopen(request, timeout=LIMIT) as response:
            return response.status, response.headers, response.read()
    except urllib.error.HTTPError as refused:
        return refused.code, refused.headers, refused.read()


class WineServeTest(unittest.TestCase):
    def setUp(self):
        self.served = served.Served(ADDRESS)

    def tearDown(self):
        self.served.stop()

    def test_the_page_the_key_and_orders(self):
        s = self.served
        self.assertRegex(s.url, r"^http://%s:%d/#key=[0-9a-f]{48}$"
                         % (ADDRESS.replace(".", r"\."), served.SERVE_PORT))
        # The page's files, byte for byte as in the source tree.
        for path, name, kind in (("/", "index.html", "text/html"),
                                 ("/page.js", "page.js", "javascript"),
                                 ("/page.css", "page.css", "text/css")):
            status, headers, body = fetch(s, path)
            self.assertEqual(status, 200, path)
            self.assertIn(kind, headers["Content-Type"], path)
            with open(os.path.join(SOURCE, "cli", "serve", "page", name), "rb") as f:
                self.assertEqual(body, f.read(), path)
        # The catalogue for the key; nothing for no key or a wrong one.
        status, _, body = fetch(s, "/api/catalogue", s.key)
        self.assertEqual(status, 200)
        catalogue = json.loads(body)
        self.assertTrue(catalogue["postures"][2]["actions"], "no actions for SIT")
        for key in (None, "0" * len(s.key)):
            self.assertEqual(fetch(s, "/api/catalogue", key)[0], 401, key)
            self.assertEqual(fetch(s, "/api/order", key, '{"command":"sit"}')[0], 401, key)
        # Orders: their commands reach the robot in order, each with a line of its own.
        self.assertEqual(fetch(s, "/api/order", s.key, '{"command":"sit"}')[0], 202)
        self.assertEqual(fetch(s, "/api/order", s.key, '{"look":"up"}')[0], 202)
        self.assertEqual(s.wait_orders(2, LIMIT), ["PLAY:ACTION:SIT", "PLAY:ACTION:MOVE.HEAD.FAST:0:45"])
        lines = wait_until(lambda: [l for l in s.serve_log().splitlines()[1:] if l.strip()]
                           if len(s.serve_log().splitlines()) >= 3 else None, LIMIT)
        self.assertEqual([l.split(" ", 1)[1].strip() for l in lines],
                         ["PLAY:ACTION:SIT", "PLAY:ACTION:MOVE.HEAD.FAST:0:45"])

    def test_the_status_stream(self):
        s = self.served
        stream = socket.create_connection((ADDRESS, served.SERVE_PORT), LIMIT)
        try:
            stream.sendall(("GET /api/events HTTP/1.1\r\nHost: %s:%d\r\nX-Roxu-Key: %s\r\n"
                            "Origin: %s\r\n\r\n" % (ADDRESS, served.SERVE_PORT, s.key,
                                                    s.origin)).encode())
            data = b""
            # The robot's status, read off the robot by the link under wine.
            while b'"battery"' not in data:
                chunk = stream.recv(4096)
                if not chunk:
                    break
                data += chunk
            self.assertTrue(data.startswith(b"HTTP/1.1 200"), data[:200])
            self.assertIn(b"text/event-stream", data)
            self.assertIn(b'"battery"', data)
        finally:
            stream.close()
        self.assertTrue(wait_until(lambda: len(s.questions()) > 0, LIMIT))
        self.assertEqual(s.orders(), [])

    def test_programs_are_kept_in_the_users_application_data(self):
        s = self.served
        text = "send sit\nsleep 200\nsend stand\n"
        status, _, body = fetch(s, "/api/programs/save", s.key, "wine walk\n" + text)
        self.assertEqual(status, 200, body)
        status, _, body = fetch(s, "/api/programs/load", s.key, "wine walk")
        self.assertEqual((status, json.loads(body)["text"]), (200, text))
        # Where Windows keeps a user's own data: %APPDATA%, inside this run's wine prefix.
        found = []
        for folder, _, files in os.walk(os.path.join(os.environ["WINEPREFIX"], "drive_c", "users")):
            found += [os.path.join(folder, f) for f in files if f == "wine walk.roxu"]
        self.assertEqual(len(found), 1, found)
        self.assertTrue(found[0].replace(os.sep, "/").endswith("/AppData/Roaming/roxu/programs/wine walk.roxu"),
                        found[0])
        with open(found[0], "rb") as f:
            self.assertEqual(f.read(), text.encode())
        os.remove(found[0])
        self.assertEqual(s.orders(), [])

    def test_a_taken_port_is_refused(self):
        import subprocess
        done = subprocess.run(
            served.ROXU_RUNNER + [served.ROXU, "-a", ADDRESS, "serve", "--listen",
                                  "%s:%d" % (ADDRESS, served.SERVE_PORT)],
            capture_output=True, text=True, timeout=60)
        self.assertEqual(done.returncode, 2, done.stderr)
        self.assertIn("serve: %s:%d" % (ADDRESS, served.SERVE_PORT), done.stderr)
        self.assertEqual(self.served.orders(), [])

    def test_the_end_stops_a_walking_robot(self):
        s = self.served
        self.assertEqual(fetch(s, "/api/order", s.key, '{"command":"bl"}')[0], 202)
        s.wait_orders(1, LIMIT)
        self.assertEqual(s.interrupt(LIMIT), 0, s.serve_log())
        self.assertEqual(s.orders(), ["PLAY:ACTION:WALK:135:10000", served.WALK_STOP])


if __name__ == "__main__":
    unittest.main()
