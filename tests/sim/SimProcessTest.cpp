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
