"""roxu mqtt against a real broker (mosquitto) and roxu-sim on loopback: Home Assistant's
discovery as a subscriber sees it, every button and select reaching the robot, the state topics
following the sim, refused commands sending nothing, availability across a robot and a broker
that go away and come back, the walk timeout, the password file and TLS.
"""
import json
import os
import stat
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from brokered import (Broker, Mqtt, Scratch, Sim, Subscriber, listening, wait_until,  # noqa
                      wire_table, ROXU)

ADDRESS = os.environ.get("ROXU_TEST_ADDRESS", "127.0.121.1")
BASE = "roxu/%s/" % ADDRESS
NODE = "roxu_" + ADDRESS.replace(".", "_")
AVAILABILITY = BASE + "availability"
STOP = "PLAY:ACTION:STOP_WALK"
# What Home Assistant's MQTT discovery requires of each entity type used.
REQUIRED = {"sensor": ["state_topic"], "binary_sensor": ["state_topic"],
            "button": ["command_topic"], "select": ["command_topic", "options"]}
ENTITIES = 16


class Run(unittest.TestCase):
    """A broker, a sim and roxu mqtt between them, with a subscriber from the start."""
    mqtt_args = ()
    broker_args = {}

    def setUp(self):
        self.scratch = Scratch()
        self.addCleanup(self.scratch.close)
        self.broker = Broker(self.scratch, ADDRESS, **self.broker_args)
        self.addCleanup(self.broker.kill)
        self.sim = Sim(self.scratch, ADDRESS)
        self.addCleanup(self.sim.stop)
        self.sub = Subscriber(self.scratch, self.broker, extra=self.sub_args())
        self.addCleanup(self.sub.stop)
        self.mqtt = None

    def sub_args(self):
        return ()

    def start(self, *args):
        self.mqtt = Mqtt(self.scratch, ADDRESS, ["--broker", "%s:%d" % (ADDRESS, self.broker.port)]
                         + list(self.mqtt_args) + list(args))
        self.addCleanup(self.mqtt.stop)
        self.assertTrue(wait_until(lambda: self.sub.last(AVAILABILITY) == "online", 15),
                        self.mqtt.err())

    def publish(self, leaf, payload):
        subprocess.run(["mosquitto_pub", "-h", ADDRESS, "-p", str(self.broker.port),
                        "-t", BASE + leaf + "/set", "-m", payload] + list(self.sub_args()),
                       check=True, timeout=10)

    def discovery(self, sub=None):
        configs = {}
        for topic, payload in (sub or self.sub).messages():
            if topic.startswith("homeassistant/"):
                configs[topic] = json.loads(payload)
        return configs

    def wait_commands(self, count, limit=10):
        return wait_until(lambda: len(self.sim.commands()) >= count, limit)


class DiscoveryAndStateTest(Run):
    def test_discovery_is_retained_and_has_what_each_type_requires(self):
        self.start()
        self.assertTrue(wait_until(lambda: len(self.discovery()) >= ENTITIES, 10))
        # A subscriber that comes later gets it all from the broker: it is retained.
        late = Subscriber(self.scratch, self.broker, "late.log")
        self.addCleanup(late.stop)
        self.assertTrue(wait_until(lambda: len(self.discovery(late)) == ENTITIES, 10))
        for topic, config in self.discovery(late).items():
            component = topic.split("/")[1]
            self.assertEqual(topic.split("/")[2], NODE)
            for field in REQUIRED[component]:
                self.assertIn(field, config, topic)
            self.assertEqual(config["device"]["identifiers"], [NODE])
            self.assertEqual(config["device"]["name"], ADDRESS)
        self.assertEqual(late.last(AVAILABILITY), "online")

    def test_the_state_topics_follow_the_sim(self):
        self.start()
        # The sim's distance moves all the time and its cliff reading is drawn every second.
        for leaf in ("distance", "cliff"):
            self.assertTrue(wait_until(
                lambda: len({v for v in self.sub.on(BASE + leaf) if v != "None"}) >= 3, 20),
                leaf + ": " + repr(self.sub.on(BASE + leaf)))
        self.assertEqual(wait_until(lambda: self.sub.last(BASE + "battery"), 10), "87")
        self.assertEqual(self.sub.last(BASE + "link"), "ON")
        # Busy follows what the sim is doing: a posture keeps it busy for 1.5 s.
        self.assertEqual(wait_until(lambda: self.sub.last(BASE + "busy") == "OFF", 10), True)
        self.publish("command", "sit")
        self.assertTrue(wait_until(lambda: self.sub.last(BASE + "busy") == "ON", 10))
        self.assertTrue(wait_until(lambda: self.sub.last(BASE + "busy") == "OFF", 10))
        # Published when they change only: no value twice in a row.
        for leaf in ("battery", "distance", "cliff", "busy", "ball", "bone", "link"):
            values = self.sub.on(BASE + leaf)
            self.assertTrue(all(a != b for a, b in zip(values, values[1:])), leaf)


class CommandTest(Run):
    def test_every_button_and_walk_reaches_the_robot(self):
        self.start()
        expected = []
        for row in wire_table():
            if row["kind"] in ("walk", "stop"):
                self.publish("walk", row["send"])
            elif row["kind"] in ("posture", "program"):
                self.publish("command", row["send"])
            else:
                continue
            expected.append(row["wire"])
            self.assertTrue(self.wait_commands(len(expected)), self.sim.commands())
        self.publish("command", "stop")
        expected.append(STOP)
        self.publish("action", "L_PHUMAN.M_GREET.S_HI.stand")
        self.assertTrue(wait_until(
            lambda: self.sub.last(BASE + "action") == "L_PHUMAN.M_GREET.S_HI.stand", 10))
        self.publish("command", "play")
        expected.append("PLAY ACTION L_PHUMAN.M_GREET.S_HI.stand")
        self.assertTrue(self.wait_commands(len(expected)))
        self.assertEqual(self.sim.commands(), expected)
        self.assertEqual(self.mqtt.interrupt(), 0)
        # A line for every command sent, its topic first.
        lines = self.mqtt.out().splitlines()
        self.assertEqual([l.split(" ", 1)[1] for l in lines], expected)
        self.assertTrue(all(l.startswith(BASE) for l in lines))
        self.assertEqual(self.sub.last(AVAILABILITY), "offline")

    def test_anything_else_is_refused_and_nothing_sent(self):
        self.start()
        refused = [("command", "PLAY:ACTION:SIT"), ("command", '{"command":"sit"}'),
                   ("command", "Sit"), ("command", "sit "), ("command", "fwd"),
                   ("walk", "sit"), ("walk", "f" * 5000), ("action", "NO.SUCH.ACTION"),
                   ("command", "play"), ("battery", "stand")]
        for leaf, payload in refused:
            self.publish(leaf, payload)
        # Another robot's topics and a level too many are not ours: never even read.
        subprocess.run(["mosquitto_pub", "-h", ADDRESS, "-t", "roxu/127.0.0.250/command/set",
                        "-m", "sit"], check=True, timeout=10)
        subprocess.run(["mosquitto_pub", "-h", ADDRESS, "-t", BASE + "command/set/x",
                        "-m", "sit"], check=True, timeout=10)
        self.assertTrue(wait_until(lambda: self.mqtt.err().count("refused on") == len(refused), 10),
                        self.mqtt.err())
        # A named command after them goes through: only it reaches the robot.
        self.publish("command", "lie")
        self.assertTrue(self.wait_commands(1))
        time.sleep(0.5)
        self.assertEqual(self.sim.commands(), ["PLAY:ACTION:LIE"])
        self.assertNotIn("f" * 200, self.mqtt.err())

    def test_no_broker_there_ends_with_a_message(self):
        done = subprocess.run([ROXU, "-a", ADDRESS, "mqtt", "--broker", ADDRESS + ":1884"],
                              capture_output=True, text=True, timeout=60)
        self.assertEqual(done.returncode, 3)
        self.assertIn("the broker at %s:1884: the broker cannot be reached" % ADDRESS,
                      done.stderr)
        self.assertEqual(self.sim.commands(), [])
        self.assertEqual(self.sub.last(AVAILABILITY), None)

    def test_a_walk_nobody_renews_stops_after_the_timeout(self):
        self.start("--walk-timeout-ms", "1000")
        self.publish("walk", "fl")
        self.assertTrue(wait_until(lambda: self.sub.last(BASE + "walk") == "fl", 10))
        self.assertTrue(self.wait_commands(2, 10), self.sim.commands())
        self.assertEqual(self.sim.commands(), ["PLAY:ACTION:WALK:45:10000", STOP])
        self.assertTrue(wait_until(lambda: self.sub.last(BASE + "walk") == "stop", 10))
        self.assertIn("(watchdog) " + STOP, self.mqtt.out())

    def test_sigterm_stops_the_walk_and_says_offline(self):
        self.start()
        self.publish("walk", "right")
        self.assertTrue(self.wait_commands(1))
        self.mqtt.process.terminate()
        self.assertEqual(self.mqtt.process.wait(20), 0)
        self.assertEqual(self.sim.commands(), ["PLAY:ACTION:TURN:-10000", STOP])
        self.assertTrue(wait_until(lambda: self.sub.last(AVAILABILITY) == "offline", 5))


class ComeAndGoTest(Run):
    def test_the_robot_stopped_and_started(self):
        self.start()
        self.sim.stop()
        self.assertTrue(wait_until(lambda: self.sub.last(AVAILABILITY) == "offline", 20))
        self.assertEqual(self.sub.last(BASE + "link"), "OFF")
        self.sim.start()
        self.assertTrue(wait_until(lambda: self.sub.last(AVAILABILITY) == "online", 20))
        self.assertTrue(wait_until(lambda: self.sub.last(BASE + "link") == "ON", 10))
        self.publish("command", "stand")
        self.assertTrue(wait_until(lambda: "PLAY:ACTION:STAND" in self.sim.commands(), 10))

    def test_the_broker_killed_and_restarted(self):
        self.start()
        self.sub.stop()
        self.broker.kill()  # no clean end: the broker keeps nothing, retained or not
        time.sleep(1.5)
        self.broker.start()
        again = Subscriber(self.scratch, self.broker, "again.log")
        self.addCleanup(again.stop)
        self.assertTrue(wait_until(lambda: len(self.discovery(again)) == ENTITIES, 40),
                        self.mqtt.err())
        self.assertTrue(wait_until(lambda: again.last(AVAILABILITY) == "online", 10))
        self.assertIsNotNone(wait_until(lambda: again.last(BASE + "battery"), 10))
        self.publish("command", "sit")
        self.assertTrue(wait_until(lambda: "PLAY:ACTION:SIT" in self.sim.commands(), 10))
        self.assertIn("the broker is lost", self.mqtt.err())

    def test_the_last_will_says_offline_when_roxu_dies(self):
        self.start()
        self.mqtt.process.kill()
        self.mqtt.process.wait(10)
        # The broker gives the will after the keep-alive: within one and a half of it.
        self.assertTrue(wait_until(lambda: self.sub.last(AVAILABILITY) == "offline", 60))


class SeveralRobotsTest(Run):
    def test_each_robot_is_a_device_of_its_own(self):
        other = ADDRESS.rsplit(".", 1)[0] + "." + str(int(ADDRESS.rsplit(".", 1)[1]) + 100)
        second = Scratch()
        self.addCleanup(second.close)
        sim2 = Sim(second, other)
        self.addCleanup(sim2.stop)
        self.mqtt = Mqtt(self.scratch, ADDRESS + "," + other, ["--broker", ADDRESS])
        self.addCleanup(self.mqtt.stop)
        other_base = "roxu/%s/" % other
        for base in (BASE, other_base):
            self.assertTrue(wait_until(lambda: self.sub.last(base + "availability") == "online",
                                       15), self.mqtt.err())
        self.assertTrue(wait_until(lambda: len(self.discovery()) == 2 * ENTITIES, 10))
        nodes = {topic.split("/")[2] for topic in self.discovery()}
        self.assertEqual(nodes, {NODE, "roxu_" + other.replace(".", "_")})
        # A button of one robot reaches that robot only.
        subprocess.run(["mosquitto_pub", "-h", ADDRESS, "-t", other_base + "command/set",
                        "-m", "sit"], check=True, timeout=10)
        self.publish("walk", "bwd")
        self.assertTrue(wait_until(lambda: sim2.commands() == ["PLAY:ACTION:SIT"], 10))
        self.assertTrue(wait_until(
            lambda: self.sim.commands() == ["PLAY:ACTION:WALK:-180:10000"], 10))
        # One robot gone holds up none of the others.
        sim2.stop()
        self.assertTrue(wait_until(lambda: self.sub.last(other_base + "availability") == "offline",
                                   20))
        self.assertEqual(self.sub.last(AVAILABILITY), "online")
        self.publish("command", "stop")
        self.assertTrue(wait_until(lambda: self.sim.commands()[-1:] == [STOP], 10))
        self.assertEqual(self.mqtt.interrupt(), 0)
        self.assertTrue(wait_until(lambda: self.sub.last(AVAILABILITY) == "offline", 5))


class PasswordTest(Run):
    broker_args = {"users": {"rex": "kennel-7-bone"}}

    def password_file(self, text, mode=0o600):
        path = self.scratch.path("password-%o" % mode)
        with open(path, "w") as f:
            f.write(text)
        os.chmod(path, mode)
        return path

    def run_roxu(self, *args):
        return subprocess.run([ROXU, "-a", ADDRESS, "mqtt", "--broker", ADDRESS] + list(args),
                              capture_output=True, text=True, timeout=30)

    def test_the_password_file_and_a_wrong_password(self):
        wrong = self.run_roxu("--username", "rex",
                              "--password-file", self.password_file("kennel-7-bonE\n"))
        self.assertEqual(wrong.returncode, 3)
        self.assertIn("not authorised", wrong.stderr)
        self.assertNotIn("kennel", wrong.stderr + wrong.stdout)
        loose = self.run_roxu("--username", "rex",
                              "--password-file", self.password_file("kennel-7-bone\n", 0o644))
        self.assertEqual(loose.returncode, 2)
        self.assertIn("chmod 600", loose.stderr)
        for args in (["--password", "kennel-7-bone"], ["--password-file", "/nonexistent"],
                     ["--password-file", self.password_file("x\n")]):  # no --username
            done = self.run_roxu(*args)
            self.assertEqual(done.returncode, 2, args)
        self.assertEqual(self.sim.commands(), [])
        self.start("--username", "rex", "--password-file", self.password_file("kennel-7-bone\n"))
        self.publish("command", "run")
        self.assertTrue(self.wait_commands(1))
        self.assertNotIn("kennel", self.mqtt.out() + self.mqtt.err())

    def sub_args(self):
        return ("-u", "rex", "-P", "kennel-7-bone")


class TlsTest(Run):
    def setUp(self):
        self.certs = Scratch()
        self.addCleanup(self.certs.close)
        make_certificates(self.certs, ADDRESS)
        self.broker_args = {"port": 8883, "tls": {"ca": self.certs.path("ca.pem"),
                                                  "cert": self.certs.path("server.pem"),
                                                  "key": self.certs.path("server.key")}}
        super().setUp()

    def sub_args(self):
        return ("--cafile", self.certs.path("ca.pem"))

    def test_tls_with_the_test_certificate(self):
        # Without the test's authority the broker's certificate is not trusted.
        done = subprocess.run([ROXU, "-a", ADDRESS, "mqtt", "--broker", ADDRESS, "--tls"],
                              capture_output=True, text=True, timeout=30)
        self.assertEqual(done.returncode, 3)
        self.assertIn("TLS", done.stderr)
        self.start("--tls", "--cafile", self.certs.path("ca.pem"))
        self.publish("command", "end")
        self.assertTrue(self.wait_commands(1))
        self.assertEqual(self.sim.commands(), ["END"])


def make_certificates(scratch, address):
    """A certificate authority of the test's own and a broker certificate for address."""
    def openssl(*args):
        subprocess.run(["openssl"] + list(args), check=True, capture_output=True, cwd=scratch.dir)
    openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
            "/CN=roxu test authority", "-keyout", "ca.key", "-out", "ca.pem")
    openssl("req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=" + address,
            "-keyout", "server.key", "-out", "server.csr")
    with open(scratch.path("san.ext"), "w") as f:
        f.write("subjectAltName=IP:%s\n" % address)
    openssl("x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
            "-CAcreateserial", "-days", "2", "-extfile", "san.ext", "-out", "server.pem")
    for name in ("server.key", "ca.key"):
        os.chmod(scratch.path(name), stat.S_IRUSR | stat.S_IWUSR)


if __name__ == "__main__":
    unittest.main()
