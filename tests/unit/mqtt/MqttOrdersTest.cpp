// The command topics by name only: what is read and what is refused, the queue's depth, the
// latest walk winning, and the walk watchdog on a virtual clock.
#include "cli/mqtt/MqttOrders.h"
#include "link/Commands.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Passes topic and payload strings straight to ReadMqttOrder, and ready commands straight to an
// MqttOrders queue, with time given as plain numbers by the tests. In the queue tests Offer puts a
// command in with its topic and time, Tick lets the watchdog act for a given moment, and Take
// hands out what waits until nothing is left. A watchdog stop comes out through Take like any
// other order, so the tests tell it apart by its text and origin.
const MqttDevice DEVICE("roxu", "homeassistant", "127.0.0.1", "rex", "TEST");
// The topics repeat the first and third arguments of DEVICE. If those change, these must follow,
// or the accepted cases below are refused as another device's topics.
const std::string COMMAND = "roxu/127.0.0.1/command/set";
const std::string WALK = "roxu/127.0.0.1/walk/set";
const std::string ACTION = "roxu/127.0.0.1/action/set";
// Has to be a real entry of the catalogue, because one test expects it to be accepted exactly as
// written.
constexpr const char* STAND_ACTION = "L_PHUMAN.M_GREET.S_HI.stand";

struct Read {
    std::string topic;
    std::string payload;
    MqttOrder::Kind kind;
    std::string text; // the command's text; the choice for Choose
};

TEST(MqttOrderReading, NamesOfTheVocabularyAndTheCatalogue) {
    // "stop" gives the same walk order on both topics, so stopping from the command topic takes
    // the walk's path and not the queue's.
    const Read cases[] = {
        {COMMAND, "stand", MqttOrder::Kind::Queued, CMD_STAND},
        {COMMAND, "sit", MqttOrder::Kind::Queued, CMD_SIT},
        {COMMAND, "lie", MqttOrder::Kind::Queued, CMD_LIE},
        {COMMAND, "run", MqttOrder::Kind::Queued, CMD_RUN},
        {COMMAND, "end", MqttOrder::Kind::Queued, CMD_END},
        {COMMAND, "stop", MqttOrder::Kind::Walk, CMD_STOP_WALK},
        {COMMAND, "play", MqttOrder::Kind::Play, ""},
        {WALK, "fwd", MqttOrder::Kind::Walk, CMD_WALK_FORWARD},
        {WALK, "br", MqttOrder::Kind::Walk, CMD_WALK_BACKWARD_RIGHT},
        {WALK, "left", MqttOrder::Kind::Walk, CMD_TURN_LEFT},
        {WALK, "stop", MqttOrder::Kind::Walk, CMD_STOP_WALK},
        {ACTION, STAND_ACTION, MqttOrder::Kind::Choose, STAND_ACTION},
    };
    for (const Read& c : cases) {
        MqttOrder order;
        std::string why;
        ASSERT_TRUE(ReadMqttOrder(DEVICE, c.topic, c.payload, order, why)) << c.payload << why;
        EXPECT_EQ(order.kind, c.kind) << c.payload;
        // Choose carries its text in choice, the other kinds in command.text. For Play the
        // expected text is empty, so no command text may be set.
        EXPECT_EQ(order.kind == MqttOrder::Kind::Choose ? order.choice : order.command.text, c.text)
            << c.payload;
    }
}

TEST(MqttOrderReading, AnythingElseIsRefusedWithAReason) {
    // Names match byte for byte, with no trimming and no folding of case. The length given with
    // "sit\0" matters: from a bare literal the string would end at the NUL and become the valid
    // name "sit".
    const std::pair<std::string, std::string> cases[] = {
        {COMMAND, ""},
        {COMMAND, "Stand"},
        {COMMAND, " stand"},
        {COMMAND, "stand\n"},
        {COMMAND, "stand "},
        {COMMAND, "fwd"},     // walks go to the walk select
        {COMMAND, "look up"}, // no head button, and not a name
        {COMMAND, "PLAY:ACTION:STAND"},
        {COMMAND, R"({"command":"sit"})"},
        {COMMAND, std::string("sit\0", 4)},
        {COMMAND, "\xff\xfe"},
        {WALK, "sit"},
        {WALK, "forward"},
        {ACTION, "NO.SUCH.ACTION"},
        {ACTION, std::string(STAND_ACTION) + ";PLAY:ACTION:SIT"},
        {ACTION, std::string(MQTT_PAYLOAD_MAX + 1, 'A')},
        {COMMAND, std::string(MQTT_PAYLOAD_MAX + 1, 's')},
        {"roxu/127.0.0.1/command", "stand"},
        {"roxu/127.0.0.1/command/set/x", "stand"},
        {"roxu/127.0.0.2/command/set", "stand"},
        {"other/127.0.0.1/command/set", "stand"},
        {"roxu/127.0.0.1/battery/set", "stand"},
        {"roxu/127.0.0.1/a/b/set", "stand"},
        {"roxu/127.0.0.1//set", "stand"},
        {"", "stand"},
    };
    for (const auto& [topic, payload] : cases) {
        MqttOrder order;
        std::string why;
        EXPECT_FALSE(ReadMqttOrder(DEVICE, topic, payload, order, why)) << topic << " " << payload;
        EXPECT_FALSE(why.empty()) << topic;
        // The bound holds for the oversized payloads and for unprintable ones too, so a reason
        // stays one short line.
        EXPECT_LT(why.size(), 200u) << topic;
    }
}

// The name must belong to the vocabulary, since the lookup's result is dereferenced as it comes.
SessionCommand Named(const char* name) {
    return CommandOf(*FindNamedCommand(name));
}

// Empties the queue as a side effect, so a second call sees only what was offered or ticked in
// between.
std::vector<std::string> TakeAll(MqttOrders& orders) {
    std::vector<std::string> texts;
    while (const auto taken = orders.Take())
        texts.push_back(taken->command.text);
    return texts;
}

TEST(MqttOrderQueue, EightWaitAndTheLatestWalkWins) {
    MqttOrders orders;
    for (std::size_t i = 0; i < MqttOrders::QUEUE_DEPTH; ++i)
        EXPECT_TRUE(orders.Offer(Named(i % 2 ? "sit" : "stand"), COMMAND, 0)) << i;
    // The queue is full with its eight commands, so the ninth is refused and none of those waiting
    // is pushed out.
    EXPECT_FALSE(orders.Offer(Named("lie"), COMMAND, 0));
    // Walks never wait in the queue: the newest replaces the one still waiting.
    EXPECT_TRUE(orders.Offer(Named("fwd"), WALK, 0));
    EXPECT_TRUE(orders.Offer(Named("bwd"), WALK, 0));
    const std::vector<std::string> texts = TakeAll(orders);
    // Eight commands and one walk: "fwd" was replaced, and the walk needed no place in the full
    // queue.
    ASSERT_EQ(texts.size(), MqttOrders::QUEUE_DEPTH + 1);
    EXPECT_EQ(texts.back(), CMD_WALK_BACKWARD);
    // Taking the orders frees their places, so the command refused before is now accepted.
    EXPECT_TRUE(orders.Offer(Named("lie"), COMMAND, 0));
}

// A waiting walk still keeps its place among the queued commands: it comes out between the two
// postures, not before or after both.
TEST(MqttOrderQueue, OrdersGoInTheOrderTheyCame) {
    MqttOrders orders;
    orders.Offer(Named("stand"), COMMAND, 0);
    orders.Offer(Named("fwd"), WALK, 0);
    orders.Offer(Named("sit"), COMMAND, 0);
    EXPECT_EQ(TakeAll(orders), (std::vector<std::string>{CMD_STAND, CMD_WALK_FORWARD, CMD_SIT}));
}

TEST(MqttWalkWatchdog, StopsAWalkNobodyRenews) {
    struct Case {
        std::uint64_t timeout;
        std::vector<std::uint64_t> walksAt; // the walk orders' times
        std::uint64_t stopAt;               // when the stop is due
    };
    // The stop is due one timeout after the latest walk: with walks at 0, 4000 and 9000 and a
    // timeout of 10000, that is 19000.
    const Case cases[] = {
        {10000, {0}, 10000},
        {10000, {0, 4000, 9000}, 19000},
        {1000, {500}, 1500},
    };
    for (const Case& c : cases) {
        MqttOrders orders(c.timeout);
        std::uint64_t now = 0;
        std::size_t next = 0;
        std::optional<std::uint64_t> stoppedAt;
        // The walk and stop times are multiples of 50, so the steps land on them exactly. The loop
        // runs 1000 past the due time to catch a second stop.
        for (; now <= c.stopAt + 1000; now += 50) {
            if (next < c.walksAt.size() && now == c.walksAt[next]) {
                orders.Offer(Named("fwd"), WALK, now);
                ++next;
            }
            // The flag stays true after the stop, so the queue itself must remember that it has
            // already stopped this walk. Ticking before taking lets a stop be seen at the very
            // step that caused it.
            orders.Tick(now, next > 0);
            while (const auto taken = orders.Take()) {
                if (taken->command.text == CMD_STOP_WALK) {
                    EXPECT_FALSE(stoppedAt) << "a second stop";
                    EXPECT_EQ(taken->origin, MQTT_WATCHDOG_ORIGIN);
                    stoppedAt = now;
                }
            }
        }
        ASSERT_TRUE(stoppedAt) << c.stopAt;
        EXPECT_EQ(*stoppedAt, c.stopAt);
    }
}

TEST(MqttWalkWatchdog, AStopOrAPostureEndsNothingTwice) {
    MqttOrders orders(1000);
    orders.Offer(Named("fwd"), WALK, 0);
    orders.Offer(Named("stop"), COMMAND, 200);
    // The stop arrived on the command topic, yet it replaced the waiting walk and cleared its
    // deadline, so the late Tick adds nothing.
    EXPECT_FALSE(orders.NextDeadline());
    orders.Tick(5000, false);
    EXPECT_EQ(TakeAll(orders), std::vector<std::string>{CMD_STOP_WALK});
    // A posture does not renew a walk: the robot that walks on still gets its stop.
    orders.Offer(Named("left"), WALK, 6000);
    orders.Offer(Named("stand"), COMMAND, 6500);
    EXPECT_EQ(TakeAll(orders), (std::vector<std::string>{CMD_TURN_LEFT, CMD_STAND}));
    // Counted from the walk at 6000, not from the posture at 6500, which would give 7500. The Tick
    // at exactly 7000 is already enough for the stop.
    EXPECT_EQ(orders.NextDeadline(), 7000u);
    orders.Tick(7000, true);
    EXPECT_EQ(TakeAll(orders), std::vector<std::string>{CMD_STOP_WALK});
}

} // namespace
