// roxu drive on three roxu-sims at once in a tmux pane: each key reaches every robot, a row
// of status per robot as far as the pane's height allows, the rest summed up in one line.
#include "tests/e2e/DriveTerminal.h"
#include "tests/support/SimRobot.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <regex>
#include <string>
#include <vector>

using namespace drive_terminal;
using namespace std::chrono_literals;

// A robot is "no answer" after a whole cycle of six questions, 3.24 s each when silent.
constexpr auto SILENT_CYCLE_LIMIT = 60s;

namespace {

// The sims and the address list that names them.
struct Three {
    explicit Three(const std::vector<std::string>& addresses,
                   const std::vector<std::vector<std::string>>& options = {{}, {}, {}}) {
        for (std::size_t i = 0; i < addresses.size(); ++i) {
            sims.push_back(std::make_unique<SimRobot>(addresses[i], options[i]));
            list += (list.empty() ? "" : ",") + addresses[i];
        }
    }
    bool Listening() const {
        for (const auto& sim : sims) {
            if (!sim->Listening())
                return false;
        }
        return true;
    }
    std::vector<std::unique_ptr<SimRobot>> sims;
    std::string list;
};

} // namespace

TEST(DriveTroupe, EachKeyReachesEveryRobotAndTheRowsThatDoNotFitAreSummedUp) {
    Three robots({"127.0.59.1", "127.0.59.2", "127.0.59.3"});
    ASSERT_TRUE(robots.Listening());
    // Ten lines leave room for one robot's row and the line for the other two.
    DriveTerminal t(robots.list, 100, 10);
    ASSERT_EQ(Started(t), "");
    EXPECT_TRUE(WaitUntil(
        [&] {
            return std::regex_search(t.Screen(),
                                     std::regex("127\\.0\\.59\\.1  answering  battery 87%.*\n"
                                                "2 more, all answering"));
        },
        SCREEN_LIMIT))
        << t.Screen();
    EXPECT_EQ(t.Screen().find("127.0.59.2"), std::string::npos) << t.Screen();
    ASSERT_TRUE(Order(
        t, *robots.sims[2], [&] { t.Keys("Up"); }, "fwd"));
    EXPECT_EQ(Leave(t), 0);
    for (const auto& sim : robots.sims)
        EXPECT_EQ(Orders(*sim), (std::vector<std::string>{WALK_FORWARD, STOP_WALK}));
}

TEST(DriveTroupe, ARobotThatDoesNotAnswerSaysSoOnItsRow) {
    Three robots({"127.0.59.4", "127.0.59.5", "127.0.59.6"}, {{}, {}, {"--silent-after-check"}});
    ASSERT_TRUE(robots.Listening());
    DriveTerminal t(robots.list, 100, 24);
    ASSERT_EQ(Started(t), "");
    EXPECT_TRUE(WaitUntil(
        [&] {
            const std::string screen = t.Screen();
            return std::regex_search(
                screen, std::regex("127\\.0\\.59\\.4  answering  battery 87%.*\n"
                                   "127\\.0\\.59\\.5  answering  battery 87%.*\n"
                                   "127\\.0\\.59\\.6  no answer  battery no answer.*\n"));
        },
        SILENT_CYCLE_LIMIT))
        << t.Screen();
    EXPECT_EQ(Leave(t), 0);
}
