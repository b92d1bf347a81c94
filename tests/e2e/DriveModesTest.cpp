// roxu drive's modes in a real terminal against roxu-sim on loopback: hold to walk with the
// terminal's key repeats, the link that comes back after the robot was gone, and a recording
// that roxu run plays back to a fresh robot.
#include "tests/e2e/DriveTerminal.h"
#include "tests/support/SimRobot.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace drive_terminal;
using Clock = std::chrono::steady_clock;

namespace {

constexpr const char* WALK_BACKWARD = "PLAY:ACTION:WALK:-180:10000";
constexpr const char* STAND = "PLAY:ACTION:STAND";
constexpr const char* SIT = "PLAY:ACTION:SIT";
constexpr const char* LOOK_UP = "PLAY:ACTION:MOVE.HEAD.FAST:0:45";
// A terminal's auto-repeat: the first repeat after this long, then one every REPEAT_MS.
constexpr auto REPEAT_DELAY = 500ms;
constexpr auto REPEAT_EVERY = 33ms;

// One command as roxu-sim --timestamps logged it: its monotonic clock in ms, and the text.
struct Stamped {
    double ms;
    std::string text;
};

std::vector<Stamped> StampedOrders(const SimRobot& sim) {
    std::vector<Stamped> orders;
    for (const std::string& line : sim.Commands()) {
        std::istringstream in(line);
        Stamped s{};
        in >> s.ms;
        in.get();
        std::getline(in, s.text);
        if (s.text.rfind("PRINT:", 0) != 0 && s.text.rfind("#", 0) != 0)
            orders.push_back(s);
    }
    return orders;
}

std::vector<std::string> Texts(const std::vector<Stamped>& orders) {
    std::vector<std::string> texts;
    for (const Stamped& s : orders)
        texts.push_back(s.text);
    return texts;
}

double MonotonicMs() {
    return std::chrono::duration<double, std::milli>(Clock::now().time_since_epoch()).count();
}

// A key held: pressed, then repeated as a terminal does until held has passed. The moment of
// the last repeat on the monotonic clock, in ms.
double Hold(const DriveTerminal& t, const char* key, std::chrono::milliseconds held) {
    const auto until = Clock::now() + held;
    t.Keys(key);
    std::this_thread::sleep_for(REPEAT_DELAY);
    double last = MonotonicMs();
    while (Clock::now() < until) {
        t.Keys(key);
        last = MonotonicMs();
        std::this_thread::sleep_for(REPEAT_EVERY);
    }
    return last;
}

std::string RunShell(const std::string& command) {
    std::string output;
    if (FILE* pipe = popen((command + " 2>&1").c_str(), "r")) {
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
            output.append(buffer, n);
        const int status = pclose(pipe);
        output += "\nstatus " + std::to_string(WEXITSTATUS(status));
    }
    return output;
}

// A recording's file, removed with the object.
struct RecordingFile {
    std::string path =
        (fs::temp_directory_path() / ("roxu-drive-record-" + std::to_string(getpid()) + "-" +
                                      std::to_string(s_count++) + ".routine"))
            .string();
    ~RecordingFile() {
        std::error_code ignored;
        fs::remove(path, ignored);
    }
    static inline int s_count = 0;
};

// The release time used against the real terminal: long enough that a busy machine's pause
// between two repeats is not taken for a key let go.
constexpr int RELEASE_MS = 1500;

struct HoldCase {
    const char* name;
    const char* address;
    std::vector<std::pair<const char*, std::chrono::milliseconds>> keys; // held for so long
    std::vector<std::string> orders;
    bool releases; // the last key is let go, and its release stops the walk
};

void PrintTo(const HoldCase& c, std::ostream* out) {
    *out << c.name;
}

class DriveHold : public ::testing::TestWithParam<HoldCase> {};

} // namespace

// One walk on the press, nothing during the repeats, the stop once the repeats have ended
// and the release time passed; Space and another walk key act at once.
TEST_P(DriveHold, WalksWhileTheKeyIsHeld) {
    const HoldCase& c = GetParam();
    SimRobot sim(c.address, {"--timestamps"});
    ASSERT_TRUE(sim.Listening());
    DriveTerminal t(c.address, 80, 24, "--hold --release-ms " + std::to_string(RELEASE_MS));
    ASSERT_EQ(Started(t), "");
    EXPECT_TRUE(t.WaitForScreen("hold")) << t.Screen();
    double last = 0;
    for (const auto& [key, held] : c.keys)
        last = held.count() ? Hold(t, key, held) : (t.Keys(key), MonotonicMs());
    // Well past the release: whatever was to go out has gone.
    std::this_thread::sleep_for(std::chrono::milliseconds(RELEASE_MS) + 1500ms);
    const std::vector<Stamped> orders = StampedOrders(sim);
    ASSERT_EQ(Texts(orders), c.orders) << t.Screen();
    if (c.releases) {
        // Never before the key was let go and the release time had passed (a busy machine
        // only makes it later; how much later is printed, not judged).
        const double after = orders.back().ms - last;
        EXPECT_GE(after, RELEASE_MS - 50) << "the stop came while the key was held";
        std::printf("stop %.0f ms after the last repeat (release %d ms)\n", after, RELEASE_MS);
    }
    EXPECT_EQ(Leave(t), 0);
    EXPECT_EQ(Texts(StampedOrders(sim)), c.orders); // stopped already: no second stop
}

INSTANTIATE_TEST_SUITE_P(
    Keys, DriveHold,
    ::testing::Values(
        HoldCase{"UpHeld", "127.0.57.1", {{"Up", 2000ms}}, {WALK_FORWARD, STOP_WALK}, true},
        HoldCase{"SpaceMidHold",
                 "127.0.57.2",
                 {{"Up", 1200ms}, {"Space", 0ms}},
                 {WALK_FORWARD, STOP_WALK},
                 false},
        HoldCase{"AnotherDirectionMidHold",
                 "127.0.57.3",
                 {{"Up", 1200ms}, {"Down", 1200ms}},
                 {WALK_FORWARD, WALK_BACKWARD, STOP_WALK},
                 true}),
    [](const ::testing::TestParamInfo<HoldCase>& info) { return std::string(info.param.name); });

// roxu-sim stops and another starts on the same address: the screen says the link is lost,
// keys meanwhile go nowhere, then the status is back and only the new key reaches the robot.
TEST(DriveModes, TheLinkComesBackAndNothingIsReplayed) {
    auto sim = std::make_unique<SimRobot>("127.0.57.4");
    ASSERT_TRUE(sim->Listening());
    DriveTerminal t("127.0.57.4");
    ASSERT_EQ(Started(t), "");
    sim->Stop();
    ASSERT_TRUE(t.WaitForScreen("LINK LOST - reconnecting (Esc leaves)")) << t.Screen();
    t.Text("2");
    EXPECT_TRUE(t.WaitForScreen("last: sit: not sent: the link is lost")) << t.Screen();
    t.Keys("Up");
    EXPECT_TRUE(t.WaitForScreen("last: fwd: not sent: the link is lost")) << t.Screen();
    sim = std::make_unique<SimRobot>("127.0.57.4");
    ASSERT_TRUE(sim->Listening());
    ASSERT_TRUE(t.WaitForScreen("link open")) << t.Screen();
    EXPECT_TRUE(WaitUntil([&] { return t.Screen().find("battery 87%") != std::string::npos; },
                          SCREEN_LIMIT))
        << t.Screen();
    ASSERT_TRUE(Order(
        t, *sim, [&] { t.Text("1"); }, "stand"));
    EXPECT_EQ(Orders(*sim), std::vector<std::string>{STAND});
    EXPECT_EQ(Leave(t), 0);
    EXPECT_EQ(Orders(*sim), std::vector<std::string>{STAND});
}

// The link is being opened again to a robot that takes the connection and never answers, an
// attempt that lasts the whole model check: Escape leaves at once all the same, the terminal
// back and the lost link in the exit status.
TEST(DriveModes, EscapeLeavesWhileTheLinkIsBeingOpenedAgain) {
    auto sim = std::make_unique<SimRobot>("127.0.57.9");
    ASSERT_TRUE(sim->Listening());
    DriveTerminal t("127.0.57.9");
    ASSERT_EQ(Started(t), "");
    sim->Stop();
    ASSERT_TRUE(t.WaitForScreen("LINK LOST - reconnecting (Esc leaves)")) << t.Screen();
    sim = std::make_unique<SimRobot>("127.0.57.9", std::vector<std::string>{"--silent"});
    ASSERT_TRUE(sim->Listening());
    // The attempt has connected and asks for the model, which it will for many seconds.
    ASSERT_TRUE(sim->WaitForCommands(1, SCREEN_LIMIT));
    EXPECT_EQ(sim->Commands().front(), "PRINT:%d:RoxuType");
    ASSERT_TRUE(t.WaitForScreen("LINK LOST - reconnecting (Esc leaves)\n")) << t.Screen();
    ASSERT_TRUE(t.WaitForScreen("connecting to 127.0.57.9 (up to 19 s)... attempt 1 of 5"))
        << t.Screen();
    // Keys meanwhile go nowhere and say so.
    t.Text("2");
    EXPECT_TRUE(t.WaitForScreen("not sent: the link is lost")) << t.Screen();
    t.Keys("Escape");
    EXPECT_EQ(t.WaitForExit(5s), 3) << t.Screen();
    ExpectRestored(t.Modes());
    EXPECT_EQ(sim->Commands(), std::vector<std::string>{"PRINT:%d:RoxuType"});
}

// The screen stands before the robot has answered, with roxu's own line of how far the opening
// has got: a silent robot holds it in the model check, which Escape leaves at once; a robot
// that is not there ends drive with the reason, once the terminal is back; a recording is begun
// only once the robot is there.
TEST(DriveModes, TheScreenStandsWhileTheRobotIsBeingOpened) {
    {
        SimRobot silent("127.0.57.10", {"--silent"});
        ASSERT_TRUE(silent.Listening());
        DriveTerminal t("127.0.57.10");
        ASSERT_EQ(t.m_started, "");
        EXPECT_TRUE(t.WaitForScreen("roxu drive 127.0.57.10  connecting (Esc leaves)"))
            << t.Screen();
        EXPECT_TRUE(t.WaitForScreen("connecting to 127.0.57.10 (up to 19 s)... attempt 1 of 5"))
            << t.Screen();
        t.Text("2");
        EXPECT_TRUE(t.WaitForScreen("not sent: not connected yet")) << t.Screen();
        t.Keys("Escape");
        EXPECT_EQ(t.WaitForExit(5s), 1) << t.Screen();
        ExpectRestored(t.Modes());
        EXPECT_EQ(Orders(silent), std::vector<std::string>{});
    }
    RecordingFile file;
    DriveTerminal t("127.0.57.11", 80, 24, "--record " + file.path);
    ASSERT_EQ(t.m_started, "");
    EXPECT_EQ(t.WaitForExit(), 1) << t.Screen();
    EXPECT_TRUE(t.WaitForScreen("roxu: 127.0.57.11: connection refused (is the robot on?)"))
        << t.Screen();
    EXPECT_FALSE(fs::exists(file.path)) << file.path;
}

// Driven and recorded, then played by roxu run to a fresh robot: the same commands in the
// same order; the gaps between them, as both robots logged them, are printed side by side.
TEST(DriveModes, RecordingPlaysBackWithRoxuRun) {
    RecordingFile file;
    std::vector<Stamped> driven;
    {
        SimRobot sim("127.0.57.5", {"--timestamps"});
        ASSERT_TRUE(sim.Listening());
        DriveTerminal t("127.0.57.5", 80, 24, "--record " + file.path);
        ASSERT_EQ(Started(t), "");
        EXPECT_TRUE(t.WaitForScreen("rec " + file.path)) << t.Screen();
        ASSERT_TRUE(Order(
            t, sim, [&] { t.Text("1"); }, "stand"));
        std::this_thread::sleep_for(400ms);
        ASSERT_TRUE(Order(
            t, sim, [&] { t.Keys("Up"); }, "fwd"));
        std::this_thread::sleep_for(700ms);
        ASSERT_TRUE(Order(
            t, sim, [&] { t.Text("i"); }, "look up"));
        ASSERT_TRUE(Order(
            t, sim, [&] { t.Keys("Space"); }, "stop"));
        std::this_thread::sleep_for(250ms);
        ASSERT_TRUE(Order(
            t, sim, [&] { t.Text("2"); }, "sit"));
        EXPECT_EQ(Leave(t), 0);
        driven = StampedOrders(sim);
    }
    ASSERT_EQ(Texts(driven),
              (std::vector<std::string>{STAND, WALK_FORWARD, LOOK_UP, STOP_WALK, SIT}));

    SimRobot fresh("127.0.57.6", {"--timestamps"});
    ASSERT_TRUE(fresh.Listening());
    const std::string output = RunShell(std::string(ROXU) + " -a 127.0.57.6 run " + file.path);
    EXPECT_NE(output.find("status 0"), std::string::npos) << output;
    const std::vector<Stamped> played = StampedOrders(fresh);
    ASSERT_EQ(Texts(played), Texts(driven)) << output;
    for (std::size_t i = 1; i < played.size(); ++i)
        std::printf("gap %zu: driven %.0f ms, played %.0f ms\n", i, driven[i].ms - driven[i - 1].ms,
                    played[i].ms - played[i - 1].ms);
}

// However the session ends, the recording is whole: its comment on top, every command that
// went out, and the walking stop at the end of a walk, which roxu run takes.
struct RecordLeaving {
    const char* name;
    const char* address;
    const char* keys; // typed to leave, or nullptr
    int signal;       // sent to leave, or 0
    bool robotGoes;   // the robot goes away first: the stop cannot go out
};

void PrintTo(const RecordLeaving& c, std::ostream* out) {
    *out << c.name;
}

class DriveRecordLeaving : public ::testing::TestWithParam<RecordLeaving> {};

TEST_P(DriveRecordLeaving, LeavesTheRecordingWhole) {
    const RecordLeaving& c = GetParam();
    RecordingFile file;
    auto sim = std::make_unique<SimRobot>(c.address);
    ASSERT_TRUE(sim->Listening());
    DriveTerminal t(c.address, 80, 24, "--no-reconnect --record " + file.path);
    ASSERT_EQ(Started(t), "");
    ASSERT_TRUE(Order(
        t, *sim, [&] { t.Keys("Up"); }, "fwd"));
    if (c.robotGoes) {
        sim->Stop();
        ASSERT_TRUE(t.WaitForScreen("LINK LOST")) << t.Screen();
    }
    if (c.keys)
        t.Keys(c.keys);
    if (c.signal)
        kill(t.Pid(), c.signal);
    EXPECT_NE(t.WaitForExit(), -1) << t.Screen();
    const std::string text = ReadFile(file.path);
    EXPECT_EQ(text.rfind("# recorded by roxu drive on ", 0), 0u) << text;
    EXPECT_NE(text.find(" from " + std::string(c.address) + "\n"), std::string::npos) << text;
    // The steps apart from the pauses between them.
    std::vector<std::string> steps;
    std::istringstream lines(text.substr(text.find('\n') + 1));
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("sleep ", 0) != 0)
            steps.push_back(line);
    }
    EXPECT_EQ(steps, (std::vector<std::string>{"send fwd", "send stop"})) << text;
    EXPECT_EQ(text.back(), '\n');
    const std::string checked = RunShell(std::string(ROXU) + " run --dry-run " + file.path);
    EXPECT_NE(checked.find("status 0"), std::string::npos) << checked;
}

INSTANTIATE_TEST_SUITE_P(
    Ways, DriveRecordLeaving,
    ::testing::Values(RecordLeaving{"Escape", "127.0.57.7", "Escape", 0, false},
                      RecordLeaving{"CtrlC", "127.0.57.8", "C-c", 0, false},
                      RecordLeaving{"HangUp", "127.0.57.9", nullptr, SIGHUP, false},
                      RecordLeaving{"Terminate", "127.0.57.10", nullptr, SIGTERM, false},
                      RecordLeaving{"LostLink", "127.0.57.11", "Escape", 0, true}),
    [](const ::testing::TestParamInfo<RecordLeaving>& info) {
        return std::string(info.param.name);
    });

// A recording is not written over an existing file without --force, and nothing is sent.
TEST(DriveModes, AnExistingRecordingIsKept) {
    RecordingFile file;
    { std::ofstream(file.path) << "keep\n"; }
    SimRobot sim("127.0.57.12");
    ASSERT_TRUE(sim.Listening());
    DriveTerminal t("127.0.57.12", 80, 24, "--record " + file.path);
    EXPECT_EQ(t.WaitForExit(), 2);
    EXPECT_EQ(ReadFile(file.path), "keep\n");
    EXPECT_EQ(sim.Log().find("# connected"), std::string::npos) << sim.Log();
    DriveTerminal forced("127.0.57.12", 80, 24, "--force --record " + file.path);
    ASSERT_EQ(Started(forced), "");
    EXPECT_EQ(Leave(forced), 0);
    EXPECT_EQ(ReadFile(file.path).rfind("# recorded by roxu drive", 0), 0u);
}

// Whether the running program at pid has SDL2's library loaded.
bool SdlLoaded(pid_t pid) {
    return ReadFile("/proc/" + std::to_string(pid) + "/maps").find("libSDL2") != std::string::npos;
}

// Where SDL2 cannot be loaded (here its library hidden under an empty file, in a mount
// namespace of roxu's own) drive starts and drives as ever, with no pad.
TEST(DriveModes, WithoutSdlNothingChanges) {
    SimRobot sim("127.0.57.13");
    ASSERT_TRUE(sim.Listening());
    {
        DriveTerminal usual("127.0.57.13");
        ASSERT_EQ(Started(usual), "");
        EXPECT_TRUE(SdlLoaded(usual.Pid()));
        EXPECT_EQ(Leave(usual), 0);
    }
    DriveTerminal t("127.0.57.13", 80, 24, "", "unshare -rm",
                    std::string("mount --bind /dev/null ") + SDL_LIBRARY_FILE + " &&");
    ASSERT_EQ(Started(t), "");
    EXPECT_FALSE(SdlLoaded(t.Pid()));
    ASSERT_TRUE(Order(
        t, sim, [&] { t.Keys("Up"); }, "fwd"));
    ASSERT_TRUE(Order(
        t, sim, [&] { t.Keys("Space"); }, "stop"));
    EXPECT_EQ(t.Screen().find("pad "), std::string::npos) << t.Screen();
    EXPECT_EQ(Leave(t), 0);
    EXPECT_EQ(Orders(sim), (std::vector<std::string>{WALK_FORWARD, STOP_WALK}));
}
