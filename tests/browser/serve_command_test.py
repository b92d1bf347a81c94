"""roxu serve as a command, against roxu-sim on loopback: what it prints, --open through the
desktop's opener with the key on no command line, --quiet, a bad or taken --listen, SIGTERM.
"""
import os
import signal
import subprocess
import sys
import tempfile
import unittest
import urllib.request

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import served  # noqa: E402
from served import wait_until  # noqa: E402

ADDRESS = os.environ.get("ROXU_TEST_ADDRESS", "127.0.120.50")


def order(s, body):
    headers = dict(served.keyed(s), **{"Content-Type": "application/json"})
    request = urllib.request.Request(s.origin + "/api/order", data=body.encode(), headers=headers)
    with urllib.request.urlopen(request, timeout=10) as response:
        return response.status


class CommandTest(unittest.TestCase):
    def test_open_hands_the_opener_a_private_file_not_the_key(self):
        bin_dir = tempfile.mkdtemp(prefix="roxu-opener-")
        record = os.path.join(bin_dir, "opened")
        opener = os.path.join(bin_dir, "xdg-open")
        with open(opener, "w") as f:
            f.write('#!/bin/sh\nprintf "%%s\\n" "$@" > "%s.tmp"\n'
                    'cat "$1" >> "%s.tmp"\nstat -c %%a "$1" >> "%s.tmp"\n'
                    'mv "%s.tmp" "%s"\n' % (record, record, record, record, record))
        os.chmod(opener, 0o755)
        old_path = os.environ["PATH"]
        os.environ["PATH"] = bin_dir + ":" + old_path
        try:
            s = served.Served(ADDRESS, serve_args=["--open"])
        finally:
            os.environ["PATH"] = old_path
        try:
            self.assertTrue(wait_until(lambda: os.path.exists(record), 10))
            with open(record) as f:
                lines = f.read().splitlines()
            opened = lines[0]
            self.assertNotIn(s.key, opened, "the key on the opener's command line")
            self.assertIn(s.url, "\n".join(lines[1:]))
            self.assertEqual(lines[-1], "600")
            self.assertTrue(os.path.exists(opened))
        finally:
            self.assertEqual(s.interrupt(), 0)
            s.stop()
        self.assertFalse(os.path.exists(opened), "the file outlived roxu serve")

    def test_lines_and_quiet(self):
        for quiet in (False, True):
            s = served.Served(ADDRESS, serve_args=["--quiet"] if quiet else [])
            try:
                self.assertEqual(order(s, '{"command":"sit"}'), 202)
                self.assertEqual(order(s, '{"look":"up"}'), 202)
                s.wait_orders(2)
                self.assertEqual(s.interrupt(), 0)
                lines = s.serve_log().splitlines()
                # The address with its key first, one line a listening address: here one.
                self.assertEqual(lines[0], s.url)
                self.assertRegex(lines[0], r"^http://%s:21080/#key=[0-9a-f]{48}$"
                                 % ADDRESS.replace(".", r"\."))
                commands = [l.split(" ", 1) for l in lines[1:]]
                if quiet:
                    self.assertEqual(commands, [])
                else:
                    self.assertEqual([c[1] for c in commands],
                                     ["PLAY:ACTION:SIT", "PLAY:ACTION:MOVE.HEAD.FAST:0:45"])
                    for address, _ in commands:
                        self.assertRegex(address, r"^127\.\d+\.\d+\.\d+:\d+$")
                    self.assertNotIn(s.key, "\n".join(lines[1:]))
            finally:
                s.stop()

    def test_sigterm_stops_the_walk_and_ends_with_zero(self):
        s = served.Served(ADDRESS)
        try:
            self.assertEqual(order(s, '{"command":"bl"}'), 202)
            s.wait_orders(1)
            s.serve.send_signal(signal.SIGTERM)
            self.assertEqual(s.serve.wait(10), 0)
            self.assertEqual(s.orders(), ["PLAY:ACTION:WALK:135:10000", served.WALK_STOP])
        finally:
            s.stop()

    def test_a_bad_or_taken_listening_address(self):
        sim = served.Served(ADDRESS)
        try:
            for listen in ("1.2.3:21080", "127.0.0.1", "127.0.0.1:0", "127.0.0.1:65536",
                           "localhost:21080", "127.0.0.1:080"):
                done = subprocess.run(
                    [served.ROXU, "-a", ADDRESS, "serve", "--listen", listen],
                    capture_output=True, text=True, timeout=30)
                self.assertEqual(done.returncode, 2, listen)
                self.assertIn("--listen", done.stderr, listen)
            # The port the running one holds.
            done = subprocess.run(
                [served.ROXU, "-a", ADDRESS, "serve", "--listen", "%s:21080" % ADDRESS],
                capture_output=True, text=True, timeout=30)
            self.assertEqual(done.returncode, 2)
            self.assertIn("serve: %s:21080" % ADDRESS, done.stderr)
            self.assertEqual(sim.orders(), [])
        finally:
            sim.stop()


if __name__ == "__main__":
    unittest.main()
