// roxu mqtt's round on a virtual clock, with a fake broker client and a fake robot link: the
// watchdog's stop with and without the broker, everything published again on a new broker
// connection, availability across a lost and reopened link, states only when they change,
// and refused orders that send nothing.
#include "cli/mqtt/MqttBridge.h"
#include "link/Commands.h"
#include "tests/support/FakeMqttClient.h"
#include "tests/support/FakeSessionLink.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

const std::string BASE = "roxu/127.0.0.1/";

struct Bridge {
    explicit Bridge(std::uint64_t walkTimeoutMs = MqttOrders::DEFAULT_WALK_TIMEOUT_MS)
        : client(link.now), session(link, link.Clock(), true),
          bridge(
              MqttDevice("roxu", "homeassistant", "127.0.0.1", "rex", "TEST"), session, client,
              link.Clock(), walkTimeoutMs, [this](const std::string& l) { lines.push_back(l); },
              [this](const std::string& l) { logs.push_back(l); }) {}

    // Rounds until the clock reaches untilMs.
    void RunUntil(std::uint64_t untilMs) {
        while (link.now < untilMs)
            bridge.Step(100);
    }
    // The commands the robot got, the status questions left out.
    std::vector<std::string> Commands() const { return link.Texts(); }
    std::uint64_t SentAt(const std::string& text) const {
        for (const FakeSessionLink::Sent& s : link.sent) {
            if (s.text == text)
                return s.atMs;
        }
        return UINT64_MAX;
    }

    FakeSessionLink link;
    FakeMqttClient client;
    RobotSession session;
    std::vector<std::string> lines, logs;
    MqttBridge bridge;
};

TEST(MqttBridge, AWalkNobodyRenewsStopsAfterTheTimeoutEvenWithoutTheBroker) {
    for (bool brokerLost : {false, true}) {
        Bridge b;
        b.RunUntil(1000);
        b.client.Arrive(BASE + "walk/set", "fwd");
        b.RunUntil(1200);
        ASSERT_EQ(b.Commands(), std::vector<std::string>{CMD_WALK_FORWARD});
        const std::uint64_t walkedAt = b.SentAt(CMD_WALK_FORWARD);
        if (brokerLost)
            b.client.Lose();
        b.RunUntil(walkedAt + 9000);
        EXPECT_EQ(b.Commands().size(), 1u) << "stopped too soon";
        b.RunUntil(walkedAt + 12000);
        EXPECT_EQ(b.Commands(), (std::vector<std::string>{CMD_WALK_FORWARD, CMD_STOP_WALK}));
        // The order reached the watchdog before it was sent; the stop is due 10 s after it.
        EXPECT_GE(b.SentAt(CMD_STOP_WALK), walkedAt + 9900);
        EXPECT_LE(b.SentAt(CMD_STOP_WALK), walkedAt + 10300);
        EXPECT_EQ(b.lines.back(), std::string(MQTT_WATCHDOG_ORIGIN) + " " + CMD_STOP_WALK);
    }
}

TEST(MqttBridge, RenewedWalksWalkOn) {
    Bridge b(1000);
    b.RunUntil(500);
    for (int i = 0; i < 5; ++i) {
        b.client.Arrive(BASE + "walk/set", "left");
        b.RunUntil(b.link.now + 800);
    }
    const std::vector<std::string> walking = b.Commands();
    EXPECT_EQ(std::count(walking.begin(), walking.end(), CMD_STOP_WALK), 0);
    EXPECT_EQ(b.client.retained[BASE + "walk"], "left");
    b.RunUntil(b.link.now + 1500);
    EXPECT_EQ(b.Commands().back(), CMD_STOP_WALK);
    EXPECT_EQ(b.client.retained[BASE + "walk"], "stop");
}

TEST(MqttBridge, ANewBrokerConnectionGetsDiscoveryAndStateAgain) {
    Bridge b;
    b.RunUntil(3500);
    const std::size_t discovery = std::count_if(
        b.client.published.begin(), b.client.published.end(),
        [](const FakeMqttClient::Out& o) { return o.topic.rfind("homeassistant/", 0) == 0; });
    EXPECT_EQ(discovery, 16u);
    const std::map<std::string, std::string> before = b.client.retained;
    b.client.Lose();
    b.RunUntil(5000);
    b.client.published.clear();
    b.client.Reconnect();
    b.RunUntil(5300);
    std::map<std::string, std::string> again;
    for (const FakeMqttClient::Out& o : b.client.published)
        again[o.topic] = o.payload;
    EXPECT_EQ(again, before);
    EXPECT_EQ(b.client.published.back().topic, BASE + "availability");
    // Commands work again on the new connection.
    b.client.Arrive(BASE + "command/set", "sit");
    b.RunUntil(5600);
    EXPECT_EQ(b.Commands(), std::vector<std::string>{CMD_SIT});
}

TEST(MqttBridge, AvailabilityFollowsTheRobotsLink) {
    Bridge b;
    b.RunUntil(1000);
    EXPECT_EQ(b.client.On(BASE + "availability"), std::vector<std::string>{"online"});
    b.client.Arrive(BASE + "walk/set", "fwd");
    b.RunUntil(1500);
    b.link.up = false; // the robot goes: the next question finds the connection ended
    b.RunUntil(2500);
    EXPECT_EQ(b.client.retained[BASE + "availability"], "offline");
    EXPECT_EQ(b.client.retained[BASE + "link"], "OFF");
    // An order while it is away is not sent, and says so.
    b.client.Arrive(BASE + "command/set", "stand");
    b.RunUntil(2700);
    EXPECT_EQ(b.lines.back(), BASE + "command/set " + CMD_STAND + " (not sent: the link is lost)");
    b.RunUntil(8000); // the session opens the link again every 2 s; the robot is back
    EXPECT_EQ(b.client.On(BASE + "availability"),
              (std::vector<std::string>{"online", "offline", "online"}));
    EXPECT_EQ(b.client.retained[BASE + "link"], "ON");
    // The walk it may have been left in is stopped once it is back, and that has a line too.
    EXPECT_EQ(b.Commands(), (std::vector<std::string>{CMD_WALK_FORWARD, CMD_STOP_WALK}));
    EXPECT_EQ(b.lines.back(), std::string(MQTT_OWN_ORIGIN) + " " + CMD_STOP_WALK);
}

TEST(MqttBridge, StatesArePublishedWhenTheyChangeOnly) {
    Bridge b;
    b.link.values["Batt_Rest"] = 87;
    b.RunUntil(4000);
    EXPECT_EQ(b.client.On(BASE + "battery"), (std::vector<std::string>{"None", "87"}));
    b.link.values["Batt_Rest"] = 86;
    b.RunUntil(10000);
    EXPECT_EQ(b.client.On(BASE + "battery"), (std::vector<std::string>{"None", "87", "86"}));
    EXPECT_EQ(b.client.On(BASE + "link"), std::vector<std::string>{"ON"});
}

TEST(MqttBridge, RefusedOrdersAreLoggedAndSendNothing) {
    Bridge b;
    b.RunUntil(500);
    b.client.Arrive(BASE + "command/set", "PLAY:ACTION:SIT");
    b.client.Arrive(BASE + "walk/set", std::string(5000, 'f'));
    b.client.Arrive("roxu/127.0.0.9/command/set", "sit");
    b.client.Arrive(BASE + "command/set", "play"); // no action chosen yet
    b.client.Arrive(BASE + "command/set", "bad\x1b[2Jname");
    b.RunUntil(1500);
    EXPECT_TRUE(b.Commands().empty());
    ASSERT_EQ(b.logs.size(), 6u); // "connected to the broker" and the five
    for (std::size_t i = 1; i < b.logs.size(); ++i) {
        EXPECT_EQ(b.logs[i].rfind("refused on ", 0), 0u) << b.logs[i];
        EXPECT_EQ(b.logs[i].find('\x1b'), std::string::npos);
        EXPECT_LT(b.logs[i].size(), 300u);
    }
    // Chosen, then played: the catalogue's play command.
    b.client.Arrive(BASE + "action/set", "L_PHUMAN.M_GREET.S_HI.stand");
    b.client.Arrive(BASE + "command/set", "play");
    b.RunUntil(2000);
    EXPECT_EQ(b.Commands(), std::vector<std::string>{"PLAY ACTION L_PHUMAN.M_GREET.S_HI.stand"});
    EXPECT_EQ(b.client.retained[BASE + "action"], "L_PHUMAN.M_GREET.S_HI.stand");
}

TEST(MqttBridge, TheNinthWaitingOrderIsRefused) {
    Bridge b;
    b.RunUntil(500);
    for (int i = 0; i < 10; ++i)
        b.client.Arrive(BASE + "command/set", i % 2 ? "sit" : "stand");
    b.RunUntil(3000);
    EXPECT_EQ(b.Commands().size(), MqttOrders::QUEUE_DEPTH);
    ASSERT_EQ(b.logs.size(), 3u);
    EXPECT_NE(b.logs[1].find("8 orders wait already"), std::string::npos) << b.logs[1];
}

TEST(MqttBridge, FinishingStopsAWalkingRobotAndSaysOffline) {
    Bridge b;
    b.RunUntil(500);
    b.client.Arrive(BASE + "walk/set", "bl");
    b.RunUntil(800);
    b.bridge.Finish();
    EXPECT_EQ(b.Commands(), (std::vector<std::string>{CMD_WALK_BACKWARD_LEFT, CMD_STOP_WALK}));
    EXPECT_TRUE(b.link.closed);
    EXPECT_EQ(b.client.retained[BASE + "availability"], "offline");
    EXPECT_EQ(b.client.retained[BASE + "walk"], "stop");
}

} // namespace

namespace {

TEST(MqttBrokerRetry, OneSecondDoublingToThirty) {
    const std::uint64_t expected[] = {1000, 2000, 4000, 8000, 16000, 30000, 30000, 30000};
    for (unsigned failures = 1; failures <= std::size(expected); ++failures)
        EXPECT_EQ(plat::MqttRetryDelayMs(failures), expected[failures - 1]) << failures;
    EXPECT_EQ(plat::MqttRetryDelayMs(1000), 30000u);
}

} // namespace
