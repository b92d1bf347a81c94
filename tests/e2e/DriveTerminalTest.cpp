// roxu drive in a real terminal (a tmux pane of its own) against roxu-sim on loopback: keys
// typed with send-keys, the screen read with capture-pane, the terminal's modes read with
// stty once roxu has gone.
#include "tests/e2e/DriveTerminal.h"
#include "tests/support/SimRobot.h"
#include "tests/support/WireTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace std::chrono_literals;
namespace fs = std::filesystem;

using namespace drive_terminal;

TEST(DriveTerminal, EachKeySendsThePanelsCommand) {
    // The panel's commands, each under its own key.
    const std::vector<testing_support::WireCommand> cases = testing_support::ReadWireTable();
    ASSERT_EQ(cases.size(), 23u);
    SimRobot sim("127.0.55.1");
    ASSERT_TRUE(sim.Listening());
    DriveTerminal t("127.0.55.1");
    ASSERT_EQ(Started(t), "");
    for (const auto& c : cases) {
        const std::string& key = c.driveKey;
        ASSERT_TRUE(Order(
            t, sim,
            [&] {
                if (key.starts_with('='))
                    t.Text(key.substr(1));
                else
                    t.Keys(key);
            },
            c.driveShows))
            << key;
        EXPECT_EQ(Orders(sim).back(), c.wire) << key;
    }
    EXPECT_EQ(Orders(sim).size(), cases.size());

    // P: a name completed from the catalogue with Tab, then played; an unknown one is refused.
    // The name is typed right under its hint.
    t.Text("p");
    EXPECT_TRUE(t.WaitForScreen("Tab completes, Enter plays, Esc cancels\nplay:\n")) << t.Screen();
    t.Text("nosuchaction");
    t.Keys("Enter");
    EXPECT_TRUE(t.WaitForScreen("no such action")) << t.Screen();
    t.Keys("Escape");
    t.Text("p");
    t.Text("l_req.m_plyme.s_givetouch.st");
    t.Keys("Tab");
    ASSERT_TRUE(t.WaitForScreen("play: L_REQ.M_PLYME.S_GIVETOUCH.stand")) << t.Screen();
    ASSERT_TRUE(Order(
        t, sim, [&] { t.Keys("Enter"); }, "play L_REQ.M_PLYME.S_GIVETOUCH.stand"));
    EXPECT_EQ(Orders(sim).back(), "PLAY ACTION L_REQ.M_PLYME.S_GIVETOUCH.stand");
    EXPECT_EQ(Orders(sim).size(), cases.size() + 1);

    // A key without a command says so, and how to find the keys.
    t.Text("w");
    EXPECT_TRUE(t.WaitForScreen("w: no such key, ? lists them")) << t.Screen();
    // ? shows the keys; the next key goes back and sends nothing.
    t.Keys("?");
    EXPECT_TRUE(t.WaitForScreen("stand, sit, lie")) << t.Screen();
    t.Text("1");
    EXPECT_TRUE(t.WaitForScreen("link open")) << t.Screen();
    EXPECT_EQ(Leave(t), 0);
    EXPECT_EQ(Orders(sim).size(), cases.size() + 1);
}

// drive follows the posture as roxu run does: after sit, an action that starts from STAND is
// refused in play --from's words and nothing goes out; after stand it plays.
TEST(DriveTerminal, AnActionFromAnotherPostureIsRefused) {
    SimRobot sim("127.0.55.8");
    ASSERT_TRUE(sim.Listening());
    DriveTerminal t("127.0.55.8");
    ASSERT_EQ(Started(t), "");
    ASSERT_TRUE(Order(
        t, sim, [&] { t.Text("2"); }, "sit"));
    // Tab offers nothing that would be refused.
    t.Text("p");
    t.Text("L_REQ.M_PLYME.S_GIVETOUCH.st");
    t.Keys("Tab");
    EXPECT_TRUE(t.WaitForScreen("no action from SIT begins so")) << t.Screen();
    t.Text("and");
    t.Keys("Enter");
    EXPECT_TRUE(t.WaitForScreen("L_REQ.M_PLYME.S_GIVETOUCH.stand starts from STAND, not from SIT"))
        << t.Screen();
    EXPECT_EQ(Orders(sim), std::vector<std::string>{"PLAY:ACTION:SIT"});
    t.Keys("Escape");
    ASSERT_TRUE(Order(
        t, sim, [&] { t.Text("1"); }, "stand"));
    t.Text("p");
    t.Text("L_REQ.M_PLYME.S_GIVETOUCH.stand");
    ASSERT_TRUE(Order(
        t, sim, [&] { t.Keys("Enter"); }, "play L_REQ.M_PLYME.S_GIVETOUCH.stand"));
    EXPECT_EQ(Orders(sim).back(), "PLAY ACTION L_REQ.M_PLYME.S_GIVETOUCH.stand");
    EXPECT_EQ(Leave(t), 0);
}

TEST(DriveTerminal, StatusAreaShowsOneCycleOfAnswers) {
    SimRobot sim("127.0.55.2");
    ASSERT_TRUE(sim.Listening());
    DriveTerminal t("127.0.55.2");
    ASSERT_EQ(Started(t), "");
    const std::regex filled("battery 87% +busy no\n"
                            "ball (yes|no) +bone (yes|no)\n"
                            "distance [0-9]+ mm +cliff [0-9]+ mm\n");
    EXPECT_TRUE(WaitUntil([&] { return std::regex_search(t.Screen(), filled); }, SCREEN_LIMIT))
        << t.Screen();
    // The walk keeps the robot busy, and the next cycle says so.
    ASSERT_TRUE(Order(
        t, sim, [&] { t.Keys("Up"); }, "fwd"));
    EXPECT_TRUE(t.WaitForScreen("busy yes")) << t.Screen();
    EXPECT_EQ(Leave(t), 0);
}

// A robot that is gone: once a value has missed its cycle it shows its age, dimmed; when the
// robot is back the values are live again.
TEST(DriveTerminal, ValuesOfARobotThatIsGoneShowTheirAgeDimmed) {
    auto sim = std::make_unique<SimRobot>("127.0.55.10");
    ASSERT_TRUE(sim->Listening());
    DriveTerminal t("127.0.55.10");
    ASSERT_EQ(Started(t), "");
    const std::regex live("battery 87% +busy no\n"
                          "ball (yes|no) +bone (yes|no)\n"
                          "distance [0-9]+ mm +cliff [0-9]+ mm\n");
    ASSERT_TRUE(WaitUntil([&] { return std::regex_search(t.Screen(), live); }, SCREEN_LIMIT))
        << t.Screen();
    sim->Stop();
    const std::regex stale("battery 87%, [0-9]+ s ago +busy no, [0-9]+ s ago\n"
                           "ball (yes|no), [0-9]+ s ago +bone (yes|no), [0-9]+ s ago\n"
                           "distance [0-9]+ mm, [0-9]+ s ago +cliff [0-9]+ mm, [0-9]+ s ago\n");
    EXPECT_TRUE(WaitUntil([&] { return std::regex_search(t.Screen(), stale); }, SCREEN_LIMIT))
        << t.Screen();
    EXPECT_NE(t.Screen().find("LINK LOST"), std::string::npos) << t.Screen();
    // Each value dimmed (SGR 2), the gap between them not.
    const std::string shown = t.Tmux("capture-pane -e -p -t drive:0");
    EXPECT_TRUE(std::regex_search(shown, std::regex("\x1b\\[2mbattery 87%, [0-9]+ s ago"
                                                    "(\x1b\\[[0-9;]*m)+ +\x1b\\[2mbusy no, ")))
        << shown;
    sim = std::make_unique<SimRobot>("127.0.55.10");
    ASSERT_TRUE(sim->Listening());
    EXPECT_TRUE(WaitUntil([&] { return std::regex_search(t.Screen(), live); }, SCREEN_LIMIT))
        << t.Screen();
    EXPECT_EQ(t.Screen().find(" s ago"), std::string::npos) << t.Screen();
    EXPECT_EQ(Leave(t), 0);
}

TEST(DriveTerminal, RobotThatStopsAnsweringShowsNoAnswer) {
    SimRobot sim("127.0.55.3", {"--silent-after-check"});
    ASSERT_TRUE(sim.Listening());
    DriveTerminal t("127.0.55.3");
    const std::regex unanswered("battery no answer +busy no answer\n");
    EXPECT_TRUE(WaitUntil([&] { return std::regex_search(t.Screen(), unanswered); }, 30s))
        << t.Screen();
    // The link itself says so once a whole cycle went unanswered, and is not taken for lost.
    EXPECT_TRUE(t.WaitForScreen("127.0.55.3  no answer\n")) << t.Screen();
    EXPECT_EQ(t.Screen().find("LINK LOST"), std::string::npos) << t.Screen();
    // Commands still go out to a robot that only keeps quiet.
    ASSERT_TRUE(Order(
        t, sim, [&] { t.Text("2"); }, "sit"));
    EXPECT_EQ(Orders(sim).back(), "PLAY:ACTION:SIT");
    EXPECT_EQ(Leave(t), 0);
    ExpectRestored(t.Modes());
}

TEST(DriveTerminal, HeldKeySendsOnce) {
    SimRobot sim("127.0.55.4");
    ASSERT_TRUE(sim.Listening());
    DriveTerminal t("127.0.55.4");
    ASSERT_EQ(Started(t), "");
    std::string held;
    for (int i = 0; i < 40; ++i)
        held += " Up";
    t.Keys(held);
    ASSERT_TRUE(t.WaitForScreen("last: fwd: sent"));
    // Anything held back would have gone out by now, after at most one more status step.
    std::this_thread::sleep_for(1500ms);
    EXPECT_EQ(sim.CountCommands(WALK_FORWARD), 1);
    // A new press after the key was let go sends again.
    std::this_thread::sleep_for(1s);
    t.Keys("Up");
    EXPECT_TRUE(WaitUntil([&] { return sim.CountCommands(WALK_FORWARD) == 2; }, SCREEN_LIMIT));
    EXPECT_EQ(Leave(t), 0);
}

// Every way of leaving: while walking the stop goes out first (unless the program crashed),
// and the terminal reads lines again.
struct Leaving {
    const char* name;
    const char* address;
    const char* keys; // typed to leave, or nullptr to send the signal
    int signal;
    bool walking;
    int status; // as the shell reports it
};

void PrintTo(const Leaving& leaving, std::ostream* out) {
    *out << leaving.name;
}

class DriveLeaving : public ::testing::TestWithParam<Leaving> {};

TEST_P(DriveLeaving, StopsTheRobotAndRestoresTheTerminal) {
    const Leaving& c = GetParam();
    SimRobot sim(c.address);
    ASSERT_TRUE(sim.Listening());
    DriveTerminal t(c.address);
    ASSERT_EQ(Started(t), "");
    if (c.walking) {
        ASSERT_TRUE(Order(
            t, sim, [&] { t.Keys("Up"); }, "fwd"));
    }
    if (c.keys)
        t.Keys(c.keys);
    else
        kill(t.Pid(), c.signal);
    EXPECT_EQ(t.WaitForExit(), c.status) << t.Screen();
    ExpectRestored(t.Modes());
    const bool crash = c.signal == SIGSEGV || c.signal == SIGABRT;
    const std::vector<std::string> orders = Orders(sim);
    std::vector<std::string> expected;
    if (c.walking)
        expected.push_back(WALK_FORWARD);
    if (c.walking && !crash)
        expected.push_back(STOP_WALK);
    EXPECT_EQ(orders, expected);
    // The link was closed (a crash leaves that to the system).
    EXPECT_TRUE(WaitUntil([&] { return sim.Log().find("# closed by peer") != std::string::npos; },
                          SCREEN_LIMIT));
}

INSTANTIATE_TEST_SUITE_P(
    Ways, DriveLeaving,
    ::testing::Values(Leaving{"Escape", "127.0.56.1", "Escape", 0, true, 0},
                      Leaving{"EscapeStanding", "127.0.56.2", "Escape", 0, false, 0},
                      Leaving{"CtrlC", "127.0.56.3", "C-c", 0, true, 0},
                      Leaving{"Interrupt", "127.0.56.4", nullptr, SIGINT, true, 128 + SIGINT},
                      Leaving{"Terminate", "127.0.56.5", nullptr, SIGTERM, true, 128 + SIGTERM},
                      Leaving{"HangUp", "127.0.56.6", nullptr, SIGHUP, true, 128 + SIGHUP},
                      Leaving{"Segfault", "127.0.56.7", nullptr, SIGSEGV, true, 128 + SIGSEGV},
                      Leaving{"Abort", "127.0.56.8", nullptr, SIGABRT, true, 128 + SIGABRT}),
    [](const ::testing::TestParamInfo<Leaving>& info) { return std::string(info.param.name); });

// A closed terminal: the pane goes away under roxu, which still stops the robot and ends.
TEST(DriveTerminal, ClosedTerminalStopsTheRobot) {
    SimRobot sim("127.0.55.5");
    ASSERT_TRUE(sim.Listening());
    DriveTerminal t("127.0.55.5");
    ASSERT_EQ(Started(t), "");
    ASSERT_TRUE(Order(
        t, sim, [&] { t.Keys("Up"); }, "fwd"));
    const pid_t pid = t.Pid();
    t.Tmux("kill-server");
    EXPECT_TRUE(WaitUntil([&] { return kill(pid, 0) != 0; }, SCREEN_LIMIT));
    EXPECT_EQ(Orders(sim), (std::vector<std::string>{WALK_FORWARD, STOP_WALK}));
}

// A robot that resets the connection: the screen says so, keys report it at once, and the
// terminal comes back when the user leaves.
TEST(DriveTerminal, RobotThatResetsShowsTheLostLink) {
    SimRobot sim("127.0.55.6", {"--reset-after", "4"});
    ASSERT_TRUE(sim.Listening());
    DriveTerminal t("127.0.55.6", 80, 24, "--no-reconnect");
    ASSERT_TRUE(t.WaitForScreen("no answer")) << t.Screen();
    t.Keys("Up");
    EXPECT_TRUE(t.WaitForScreen("LINK LOST")) << t.Screen();
    EXPECT_EQ(t.Screen().find("reconnecting"), std::string::npos) << t.Screen();
    t.Keys("Down");
    EXPECT_TRUE(t.WaitForScreen("last: bwd: not sent: the link is lost")) << t.Screen();
    t.Keys("Escape");
    EXPECT_EQ(t.WaitForExit(), 3);
    ExpectRestored(t.Modes());
    EXPECT_EQ(Orders(sim), std::vector<std::string>{});
}

// 40 x 12: the status, the key hints and the help all fit, and keys still work.
TEST(DriveTerminal, NarrowTerminalStaysUsable) {
    SimRobot sim("127.0.55.7");
    ASSERT_TRUE(sim.Listening());
    DriveTerminal t("127.0.55.7", 40, 12);
    ASSERT_EQ(Started(t), "");
    ASSERT_TRUE(
        WaitUntil([&] { return t.Screen().find(" mm") != std::string::npos; }, SCREEN_LIMIT));
    for (const char* shown : {"battery 87%", "busy no", "bone ", "distance ", "cliff ",
                              "space stop", "1 2 3", "? keys  Esc quit"})
        EXPECT_NE(t.Screen().find(shown), std::string::npos) << shown << "\n" << t.Screen();
    ASSERT_TRUE(Order(
        t, sim, [&] { t.Keys("Space"); }, "stop"));
    EXPECT_EQ(Orders(sim).back(), STOP_WALK);
    t.Keys("?");
    EXPECT_TRUE(t.WaitForScreen("Esc ^C   leave")) << t.Screen();
    EXPECT_TRUE(t.WaitForScreen("any key: back")) << t.Screen();
    t.Keys("Enter");
    EXPECT_TRUE(t.WaitForScreen("link open")) << t.Screen();
    EXPECT_EQ(Leave(t), 0);
}
