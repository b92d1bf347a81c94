"""roxu serve under hostile load, over raw sockets against roxu-sim on loopback: many pages at
once, a thousand bad requests of every kind, a crowd of connections and slow requests. The
server must keep answering, its memory stay flat and the robot get no stray command.
"""
import json
import os
import socket
import sys
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import served  # noqa: E402
from served import wait_until  # noqa: E402

ADDRESS = os.environ.get("ROXU_TEST_ADDRESS", "127.0.120.40")
# Wrong keys come from an address of their own, whose wrong keys the server then blocks for a
# minute.
INTRUDER = ADDRESS.rsplit(".", 1)[0] + ".250"
PAGES = 50
BAD_REQUESTS = 1000
LIMIT = 15.0


def request_bytes(method, path, host, headers=(), body=b""):
    lines = ["%s %s HTTP/1.1" % (method, path), "Host: " + host]
    lines += ["%s: %s" % h for h in headers]
    if body or method == "POST":
        lines.append("Content-Length: %d" % len(body))
    return ("\r\n".join(lines) + "\r\n\r\n").encode() + body


def exchange(raw, source=None, timeout=LIMIT):
    """Sends raw bytes on a new connection; the status of the answer, 0 when it closed first."""
    s = socket.create_connection((ADDRESS, served.SERVE_PORT), timeout,
                                 source_address=(source, 0) if source else None)
    try:
        try:
            s.sendall(raw)
        except OSError:
            pass  # the server may close before a huge request is all sent
        data = b""
        while b"\r\n" not in data:
            try:
                chunk = s.recv(4096)
            except OSError:
                break
            if not chunk:
                break
            data += chunk
        line = data.split(b"\r\n", 1)[0].split()
        return int(line[1]) if len(line) > 1 else 0
    finally:
        s.close()


class LoadTest(unittest.TestCase):
    def setUp(self):
        self.served = served.Served(ADDRESS)
        self.host = "%s:%d" % (ADDRESS, served.SERVE_PORT)
        self.keyed = served.keyed(self.served)

    def tearDown(self):
        code = self.served.interrupt()
        log = self.served.serve_log()
        self.served.stop()
        self.assertEqual(code, 0, log[-2000:])

    def answers(self):
        return exchange(request_bytes("GET", "/api/catalogue", self.host, self.keyed))

    def open_stream(self):
        s = socket.create_connection((ADDRESS, served.SERVE_PORT), LIMIT)
        s.sendall(request_bytes("GET", "/api/events", self.host, self.keyed))
        return s

    def test_a_stream_reader_that_stops_reading_and_beating_gets_its_walk_stopped(self):
        # A phone that sleeps: its stream stays open and unread, its heartbeat stops.
        stream = socket.socket()
        stream.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 2048)
        stream.settimeout(LIMIT)
        stream.connect((ADDRESS, served.SERVE_PORT))
        stream.sendall(request_bytes("GET", "/api/events", self.host, self.keyed))
        self.assertTrue(stream.recv(64).startswith(b"HTTP/1.1 200"))
        beat = request_bytes("POST", "/api/beat", self.host, self.keyed, b"{}")
        self.assertEqual(exchange(request_bytes("POST", "/api/order", self.host, self.keyed,
                                                b'{"command":"fwd"}')), 202)
        self.assertEqual(self.served.wait_orders(1), ["PLAY:ACTION:WALK:0:10000"])
        # Beats every half second keep the walk going.
        for _ in range(6):
            self.assertEqual(exchange(beat), 202)
            time.sleep(0.5)
        self.assertEqual(self.served.orders(), ["PLAY:ACTION:WALK:0:10000"])
        silent = time.monotonic()
        self.assertTrue(wait_until(lambda: len(self.served.orders()) >= 2, LIMIT))
        print("the walk stopped %.2f s after the last beat" % (time.monotonic() - silent))
        self.assertEqual(self.served.orders(), ["PLAY:ACTION:WALK:0:10000", served.WALK_STOP])
        # A page that comes back reads why, once the stop's answer is in.
        again = self.open_stream()
        again.settimeout(LIMIT)
        data = b""
        status = {}
        until = time.monotonic() + LIMIT
        while status.get("walking", True) and time.monotonic() < until:
            data += again.recv(4096)
            while b"data: " in data and b"\n\n" in data.partition(b"data: ")[2]:
                event, _, data = data.partition(b"data: ")[2].partition(b"\n\n")
                status = json.loads(event)
        self.assertFalse(status["walking"])
        self.assertEqual(status["stopped"], "unheard")
        again.close()
        stream.close()

    def test_fifty_pages_all_get_the_status(self):
        streams = [self.open_stream() for _ in range(PAGES)]
        events = [0] * PAGES

        def read(i):
            data = b""
            until = time.monotonic() + LIMIT
            while data.count(b"\n\ndata: ") < 2 and time.monotonic() < until:
                chunk = streams[i].recv(4096)
                if not chunk:
                    break
                data += chunk
            events[i] = data.count(b"data: ")
            self.assertTrue(data.startswith(b"HTTP/1.1 200"), data[:40])

        readers = [threading.Thread(target=read, args=(i,)) for i in range(PAGES)]
        for r in readers:
            r.start()
        for r in readers:
            r.join()
        # The first status and at least two pushed after it, on every page.
        self.assertEqual([e for e in events if e < 3], [])
        for s in streams:
            s.close()
        self.assertEqual(self.answers(), 200)
        self.assertEqual(self.served.orders(), [])

    def test_a_thousand_bad_requests_leave_it_answering_flat_and_silent(self):
        host = self.host
        key = self.served.key
        origin = self.served.origin
        kinds = [
            ("broken JSON", 400, request_bytes("POST", "/api/order", host, self.keyed,
                                               b'{"command":')),
            ("a raw command", 400, request_bytes("POST", "/api/order", host, self.keyed,
                                                 b'{"command":"RUN"}')),
            ("a raw text field", 400, request_bytes("POST", "/api/order", host, self.keyed,
                                                    b'{"raw":"PLAY:ACTION:SIT"}')),
            ("a huge body", 413, request_bytes("POST", "/api/order", host, self.keyed,
                                               b"x" * 100000)),
            ("a body said huge", 413, request_bytes("POST", "/api/order", host, self.keyed)
             .replace(b"Content-Length: 0", b"Content-Length: 99999999")),
            ("a huge header", 431, request_bytes("GET", "/", host, [("X-Junk", "y" * 9000)])),
            ("many headers", 431, request_bytes("GET", "/", host,
                                                [("X-J%d" % i, "y" * 90) for i in range(100)])),
            ("a huge path", 431, request_bytes("GET", "/" + "a" * 9000, host)),
            ("an unknown method", 405, request_bytes("BREW", "/api/order", host, self.keyed)),
            ("OPTIONS for CORS", 405, request_bytes("OPTIONS", "/api/order", host,
                                                    [("Origin", "http://evil.example")])),
            ("a climbing path", 404, request_bytes("GET", "/../../etc/passwd", host)),
            ("an encoded climb", 404, request_bytes("GET", "/%2e%2e/%2e%2e/etc/passwd", host)),
            ("the key in the URL", 404, request_bytes(
                "POST", "/api/order?key=" + key, host, [("Origin", origin)],
                b'{"command":"fwd"}')),
            ("a foreign Host", 403, request_bytes("POST", "/api/order", "evil.example:21080",
                                                  self.keyed, b'{"command":"fwd"}')),
            ("a foreign Origin", 403, request_bytes(
                "POST", "/api/order", host,
                [("X-Roxu-Key", key), ("Origin", "http://evil.example")], b'{"command":"fwd"}')),
            ("garbage", 400, b"\x00\xff\x16\x03\x01 hello\r\n\r\n"),
            ("not HTTP", 400, b"GET\r\n\r\n"),
        ]
        wrong = request_bytes("POST", "/api/order", host,
                              [("X-Roxu-Key", "0" * len(key)), ("Origin", origin)],
                              b'{"command":"fwd"}')
        self.assertEqual(self.answers(), 200)
        seen = {}
        rss = []
        for i in range(BAD_REQUESTS):
            if i % 10 == 9:
                # A wrong key from the intruder's address: 401 twenty times, then 429.
                status = exchange(wrong, source=INTRUDER)
                self.assertIn(status, (401, 429), i)
                seen.setdefault("a wrong key", set()).add(status)
            else:
                name, expected, raw = kinds[i % len(kinds)]
                self.assertEqual(exchange(raw), expected, name)
                seen.setdefault(name, set()).add(expected)
            if i in (100, BAD_REQUESTS - 1):
                rss.append(self.served.rss_kib())
        self.assertEqual(seen["a wrong key"], {401, 429})
        self.assertEqual(self.answers(), 200)
        print("resident memory after 100 and %d bad requests: %s KiB" % (BAD_REQUESTS, rss))
        self.assertLess(rss[1] - rss[0], 4096, rss)
        # The intruder's wrong keys stay refused; the right key never is, from any address.
        self.assertEqual(exchange(wrong, source=INTRUDER), 429)
        self.assertEqual(exchange(request_bytes("GET", "/api/catalogue", host, self.keyed),
                                  source=INTRUDER), 200)
        # Requests without a key from the user's own address are refused and never counted.
        keyless = request_bytes("POST", "/api/order", host, [("Origin", origin)],
                                b'{"command":"fwd"}')
        for i in range(60):
            self.assertEqual(exchange(keyless), 401, i)
        self.assertEqual(exchange(request_bytes("GET", "/api/catalogue", host, self.keyed)), 200)
        self.assertEqual(self.served.orders(), [])
        # And the robot still takes a good order.
        self.assertEqual(exchange(request_bytes("POST", "/api/order", host, self.keyed,
                                                b'{"command":"sit"}')), 202)
        self.assertEqual(self.served.wait_orders(1), ["PLAY:ACTION:SIT"])

    def test_slow_requests_and_one_address_crowding_are_cut(self):
        # One address holds eight connections without the key at most: of twelve, each with
        # a request begun, the first four are closed as the last come, the last eight answered.
        begun = b"GET / HTTP/1.1\r\nHost: " + self.host.encode() + b"\r\n"
        twelve = []
        for _ in range(12):
            s = socket.create_connection((ADDRESS, served.SERVE_PORT), LIMIT)
            s.sendall(begun)
            twelve.append(s)

        def finish(s):
            try:
                s.sendall(b"\r\n")
                head = s.recv(64)
            except OSError:
                return 0
            return int(head.split()[1]) if head.startswith(b"HTTP/1.1 ") else 0

        # The last first: once it is answered the server has taken all twelve in, in order.
        self.assertEqual([finish(s) for s in reversed(twelve)], [200] * 8 + [0] * 4)
        for s in twelve:
            s.close()
        # Slow requests: a byte of the headers now and then. Each is cut by the server.
        slow = []
        for _ in range(8):
            s = socket.create_connection((ADDRESS, served.SERVE_PORT), LIMIT)
            s.sendall(begun)
            slow.append(s)

        def cut(s):
            # Keeps trickling until the server closes the connection.
            until = time.monotonic() + LIMIT
            s.settimeout(1.0)
            while time.monotonic() < until:
                try:
                    s.sendall(b"X")
                    if s.recv(1, socket.MSG_DONTWAIT) == b"":
                        return True
                except BlockingIOError:
                    pass
                except OSError:
                    return True
                time.sleep(0.5)
            return False

        self.assertEqual([cut(s) for s in slow], [True] * len(slow))
        for s in slow:
            s.close()
        # Every place taken by connections that showed the key: one more is refused at once.
        streams = [self.open_stream() for _ in range(64)]
        for s in streams:
            self.assertTrue(s.recv(64).startswith(b"HTTP/1.1 200"))
        self.assertEqual(exchange(request_bytes("GET", "/", self.host)), 503)
        for s in streams:
            s.close()
        self.assertEqual(wait_until(lambda: self.answers() == 200, LIMIT), True)
        self.assertEqual(self.served.orders(), [])

    def test_a_keyless_crowd_never_keeps_the_user_out(self):
        # 64 connections without the key from eight other addresses, each asking for the page
        # every 3 s on its open connection: keep-alive held every place for ever.
        crowd = served.KeylessCrowd(ADDRESS)
        try:
            self.assertTrue(wait_until(lambda: crowd.answers >= 64, LIMIT), crowd.answers)
            # The user's page loads, its files without the key, and its stream comes.
            for path in ("/", "/page.js", "/page.css", "/stream.js", "/driving.js",
                         "/api/catalogue"):
                headers = self.keyed if path.startswith("/api/") else ()
                self.assertEqual(exchange(request_bytes("GET", path, self.host, headers)), 200,
                                 path)
            stream = self.open_stream()
            stream.settimeout(LIMIT)
            self.assertTrue(stream.recv(4096).startswith(b"HTTP/1.1 200"))
            order = request_bytes("POST", "/api/order", self.host, self.keyed,
                                  b'{"command":"fwd"}')
            self.assertEqual(exchange(order), 202)
            self.assertEqual(self.served.wait_orders(1), ["PLAY:ACTION:WALK:0:10000"])
            # Past the sender's pause after the walk, so that the stop is sent as it comes.
            time.sleep(0.3)
            sent = time.monotonic() * 1000
            self.assertEqual(exchange(request_bytes("POST", "/api/order", self.host,
                                                    self.keyed, b'{"command":"stop"}')), 202)
            self.assertEqual(self.served.wait_orders(2),
                             ["PLAY:ACTION:WALK:0:10000", served.WALK_STOP])
            print("the stop reached roxu-sim %.0f ms after it was sent, with %d answers to the"
                  " crowd" % (self.served.timed_orders()[1][0] - sent, crowd.answers))
            # Keyless connections are closed whatever they ask, and come back; the user's
            # stream lives on through it all.
            self.assertTrue(wait_until(lambda: crowd.closed >= 64, LIMIT), crowd.closed)
            data = b""
            until = time.monotonic() + LIMIT
            while data.count(b"data: ") < 3 and time.monotonic() < until:
                chunk = stream.recv(4096)
                self.assertNotEqual(chunk, b"")
                data += chunk
            self.assertGreaterEqual(data.count(b"data: "), 3)
            stream.close()
        finally:
            crowd.stop()
        self.assertEqual(crowd.refused, 0)
        self.assertEqual(self.served.orders(), ["PLAY:ACTION:WALK:0:10000", served.WALK_STOP])


# How long the link waits for one answer before it counts none (its own rule).
QUESTION_MS = 3240.0


class SilentRobotTest(unittest.TestCase):
    """A robot that passes its model check and then answers nothing: each status question
    holds the link for 3.24 s, and no stop may wait for one."""

    def setUp(self):
        self.served = served.Served(ADDRESS, sim_args=["--silent-after-check"])
        self.host = "%s:%d" % (ADDRESS, served.SERVE_PORT)
        self.keyed = served.keyed(self.served)

    def tearDown(self):
        code = self.served.interrupt()
        log = self.served.serve_log()
        self.served.stop()
        self.assertEqual(code, 0, log[-2000:])

    def order(self, command):
        body = json.dumps({"command": command}).encode()
        return exchange(request_bytes("POST", "/api/order", self.host, self.keyed, body))

    def stamps(self, text):
        return [float(l.split(" ", 1)[0]) for l in self.served.sim_log().splitlines()
                if l.split(" ", 1)[-1].startswith(text)]

    def asked_before(self, ms):
        """When the last question before ms went out (the sim's clock, milliseconds)."""
        return max(t for t in self.stamps("PRINT:") if t <= ms)

    def wait_stop(self, count):
        self.assertTrue(wait_until(lambda: len(self.stamps(served.WALK_STOP)) >= count, LIMIT))
        return self.stamps(served.WALK_STOP)[count - 1]

    def test_a_stop_never_waits_behind_a_question(self):
        # roxu-sim's clock is the monotonic clock, as Python's: a stop's delay is read against
        # the question under way when it was due, which without the link giving it up would
        # hold the stop until 3.24 s after that question went out.
        delays = []
        # Each within the heartbeat's 2 s after the walk, which is an order heard.
        for trial, wait in enumerate((0.1, 0.5, 0.9)):
            self.assertEqual(self.order("fwd"), 202)
            self.assertTrue(wait_until(lambda: len(self.stamps("PLAY:ACTION:WALK")) > trial,
                                       LIMIT))
            walked = self.stamps("PLAY:ACTION:WALK")[-1]
            self.assertTrue(wait_until(lambda: self.stamps("PRINT:")[-1] > walked, LIMIT))
            time.sleep(wait)
            due = time.monotonic() * 1000
            self.assertEqual(self.order("stop"), 202)
            stopped = self.wait_stop(trial + 1)
            self.assertLess(stopped, self.asked_before(due) + QUESTION_MS)
            delays.append(stopped - due)
        # The heartbeat's stop, 2 s after the last order, while a question waits.
        self.assertEqual(self.order("fwd"), 202)
        heard = time.monotonic() * 1000
        stopped = self.wait_stop(4)
        due = heard + 2000
        self.assertLess(stopped, self.asked_before(due) + QUESTION_MS)
        delays.append(stopped - due)
        print("stops reached the silent robot %s ms after they were due"
              % ", ".join("%.0f" % d for d in delays))
        self.assertEqual([o for o in self.served.orders() if o == served.WALK_STOP],
                         [served.WALK_STOP] * 4)


if __name__ == "__main__":
    unittest.main()
