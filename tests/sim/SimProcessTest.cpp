// roxu-sim as a process: its connections one after another, its bounds, its log, its end.
#include "link/RobotLink.h"
#include "tests/support/SimRobot.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace std::chrono_literals;

namespace {

int CountOf(const std::string& text, const std::string& part) {
    int n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

} // namespace

TEST(SimProcess, ServesOneConnectionAfterAnotherUpToItsBound) {
    SimRobot sim("127.0.2.4", {"--max-connections", "2"});
    ASSERT_TRUE(sim.Listening());
    {
        // A client that leaves in the middle of a command.
        CRobotLink first;
        ASSERT_TRUE(first.Open(sim.Address()));
        ASSERT_TRUE(first.Send("PLAY:ACT", 8));
    }
    CRobotLink second;
    ASSERT_TRUE(second.Open(sim.Address()));
    EXPECT_GE(second.Query("Batt_Rest"), 5);
    second.Close();

    EXPECT_EQ(sim.WaitForExit(30s), 0);
    std::string log = sim.Log();
    EXPECT_EQ(CountOf(log, "# connected from 127."), 2);
    EXPECT_EQ(sim.Commands(), (std::vector<std::string>{"PRINT:%d:RoxuType", "PRINT:%d:RoxuType",
                                                        "PRINT:%d:Batt_Rest"}));
    EXPECT_EQ(log.substr(log.size() - 10), "# stopped\n");
}

TEST(SimProcess, StopsCleanlyOnTerminateEvenWhileConnected) {
    SimRobot sim("127.0.2.5");
    ASSERT_TRUE(sim.Listening());
    CRobotLink link;
    ASSERT_TRUE(link.Open(sim.Address()));
    EXPECT_EQ(sim.Stop(), 0);
    std::string log = sim.Log();
    EXPECT_EQ(log.substr(log.size() - 10), "# stopped\n");
    EXPECT_EQ(link.Query("Batt_Rest"), -1);
}

TEST(SimProcess, EndsByItselfAfterItsTime) {
    SimRobot sim("127.0.2.6", {"--exit-after-seconds", "1"});
    ASSERT_TRUE(sim.Listening());
    CRobotLink link;
    ASSERT_TRUE(link.Open(sim.Address()));
    // Bounded only so that a simulator that never ends fails the test instead of hanging it.
    EXPECT_EQ(sim.WaitForExit(60s), 0);
}

TEST(SimProcess, RefusesABareAddressOutsideLoopback) {
    SimRobot sim("192.0.2.1");
    EXPECT_FALSE(sim.Listening());
    EXPECT_EQ(sim.WaitForExit(10s), 2);
}

TEST(SimProcess, LogsCommandsEscapedAndCutAtTheLineBound) {
    SimRobot sim("127.0.2.3");
    ASSERT_TRUE(sim.Listening());
    CRobotLink link;
    ASSERT_TRUE(link.Open(sim.Address()));
    ASSERT_TRUE(link.SendString("\x01\xFF back\\slash\r\n"));
    std::string huge(10000, 'A');
    ASSERT_TRUE(link.SendString(huge.c_str()));
    ASSERT_TRUE(link.SendString("#1"));
    std::this_thread::sleep_for(100ms);
    link.Drain();
    // Still answering after all that.
    EXPECT_GE(link.Query("Batt_Rest"), 5);

    ASSERT_TRUE(sim.WaitForCommands(5));
    EXPECT_EQ(sim.Commands(),
              (std::vector<std::string>{"PRINT:%d:RoxuType", "\\x01\\xFF back\\\\slash\\x0D\\x0A",
                                        std::string(4096, 'A'), "\\x231", "PRINT:%d:Batt_Rest"}));
    EXPECT_EQ(CountOf(sim.Log(), "# command above cut at 4096 bytes, 5904 more dropped\n"), 1);
}

TEST(SimProcess, StampsItsLogWithTheMachinesMonotonicClock) {
    // The simulator reads the same clock as this test, so its stamps fall between two readings
    // taken here around what it logs.
    auto micros = [] {
        return std::chrono::duration_cast<std::chrono::microseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    };
    constexpr std::int64_t CLOCK_SLACK_MICROS = 1000;
    const std::int64_t before = micros() - CLOCK_SLACK_MICROS;
    SimRobot sim("127.0.2.18", {"--timestamps"});
    ASSERT_TRUE(sim.Listening());
    {
        CRobotLink link;
        ASSERT_TRUE(link.Open(sim.Address()));
        ASSERT_TRUE(link.SendString("PLAY:ACTION:SIT"));
        // Stamped lines are all "commands" to a reader that looks for a leading note mark.
        ASSERT_TRUE(sim.WaitForCommands(4));
    }
    // Every line is written by the time the simulator has ended.
    EXPECT_EQ(sim.Stop(), 0);
    // Readings taken on different processors of a virtual machine can disagree by a few
    // microseconds; a millisecond of slack still tells the machine's clock from any other.
    const std::int64_t after = micros() + CLOCK_SLACK_MICROS;

    std::vector<std::string> rest;
    std::int64_t last = before;
    for (const std::string& line : sim.Commands()) {
        const auto space = line.find(' ');
        ASSERT_NE(space, std::string::npos) << line;
        const std::string stamp = line.substr(0, space);
        const auto dot = stamp.find('.');
        ASSERT_EQ(dot, stamp.size() - 4) << line;
        ASSERT_EQ(stamp.find_first_not_of("0123456789."), std::string::npos) << line;
        const std::int64_t at =
            std::stoll(stamp.substr(0, dot)) * 1000 + std::stoll(stamp.substr(dot + 1));
        EXPECT_GE(at, last) << line;
        EXPECT_LE(at, after) << line;
        last = at;
        rest.push_back(line.substr(space + 1, 15));
    }
    ASSERT_GE(rest.size(), 4u);
    rest.resize(4);
    EXPECT_EQ(rest, (std::vector<std::string>{"# listening on ", "# connected fro",
                                              "PRINT:%d:RoxuTy", "PLAY:ACTION:SIT"}));
}
