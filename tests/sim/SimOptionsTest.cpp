// roxu-sim's command line: defaults, the address rule and malformed switches.
#include "sim/SimOptions.h"

#include <gtest/gtest.h>

using sim::SimOptions;

namespace {

bool Parses(const std::vector<std::string>& args, SimOptions& o) {
    std::string error;
    bool ok = o.Parse(args, error);
    EXPECT_EQ(ok, error.empty()) << error;
    return ok;
}

} // namespace

TEST(SimOptions, DefaultsToAFaithfulModelSevenOnLoopback) {
    SimOptions o;
    ASSERT_TRUE(Parses({}, o));
    EXPECT_EQ(o.address, "127.0.0.1");
    EXPECT_EQ(o.port, 21002);
    EXPECT_EQ(o.model, 7);
    EXPECT_EQ(o.answerFrom, 1u);
    EXPECT_EQ(o.maxConnections, 0u);
    EXPECT_EQ(o.exitAfterSeconds, 0u);
    EXPECT_FALSE(o.silent || o.garbage || o.longStrings || o.wrongEcho || o.hugeValues);
    EXPECT_EQ(o.floodBytes + o.delayMs + o.dripMs + o.closeAfter + o.resetAfter, 0u);
    EXPECT_EQ(o.floodAfter, 0u);
    EXPECT_FALSE(o.floodForever);
}

TEST(SimOptions, ReadsSwitchesWithTheirValuesInEitherForm) {
    SimOptions o;
    ASSERT_TRUE(Parses({"127.0.2.9",
                        "--model",
                        "3",
                        "--answer-from=3",
                        "--delay",
                        "0",
                        "--drip=5",
                        "--close-after",
                        "2",
                        "--flood",
                        "4000000",
                        "--flood-after",
                        "5",
                        "--silent",
                        "--max-connections",
                        "1",
                        "--exit-after-seconds=9",
                        "--port",
                        "2100",
                        "--flood-forever"},
                       o));
    EXPECT_EQ(o.address, "127.0.2.9");
    EXPECT_EQ(o.model, 3);
    EXPECT_EQ(o.answerFrom, 3u);
    EXPECT_EQ(o.dripMs, 5u);
    EXPECT_EQ(o.closeAfter, 2u);
    EXPECT_EQ(o.floodBytes, 4000000u);
    EXPECT_EQ(o.floodAfter, 5u);
    EXPECT_TRUE(o.floodForever);
    EXPECT_TRUE(o.silent);
    EXPECT_EQ(o.maxConnections, 1u);
    EXPECT_EQ(o.exitAfterSeconds, 9u);
    EXPECT_EQ(o.port, 2100);
    // A later switch wins over an earlier one.
    ASSERT_TRUE(Parses({"--exit-after-seconds", "600", "--exit-after-seconds", "2"}, o));
    EXPECT_EQ(o.exitAfterSeconds, 2u);
}

TEST(SimOptions, ListensOutsideLoopbackOnlyWhenTheAddressIsNamed) {
    SimOptions o;
    EXPECT_TRUE(Parses({"127.255.255.254"}, o));
    EXPECT_FALSE(Parses({"192.0.2.1"}, o));
    EXPECT_FALSE(Parses({"0.0.0.0"}, o));
    EXPECT_FALSE(Parses({"128.0.0.1"}, o));
    ASSERT_TRUE(Parses({"--address", "192.0.2.1"}, o));
    EXPECT_EQ(o.address, "192.0.2.1");
    EXPECT_TRUE(Parses({"--address=0.0.0.0"}, o));
}

TEST(SimOptions, RefusesWhatItCannotMakeSenseOf) {
    const std::vector<std::vector<std::string>> bad = {
        {"localhost"},
        {"127.0.0.1", "127.0.0.2"},
        {"127.0.0.1", "--address", "127.0.0.2"},
        {"--address", "127.0.0.1", "--address", "127.0.0.2"},
        {"--no-such-switch"},
        {"--silent=1"},
        {"--flood-forever=1"},
        {"--model"},
        {"--model", "seven"},
        {"--model", "-1"},
        {"--delay", "10ms"},
        {"--close-after", "0"},
        {"--port", "65536"},
        {"--flood", ""},
        {"--answer-from", "99999999999999999999"},
    };
    for (const auto& args : bad) {
        SimOptions o;
        std::string error;
        EXPECT_FALSE(o.Parse(args, error)) << args[0];
        EXPECT_FALSE(error.empty()) << args[0];
    }
}
