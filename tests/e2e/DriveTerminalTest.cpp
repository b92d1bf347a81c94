// roxu drive in a real terminal (a tmux pane of its own) against roxu-sim on loopback: keys
// typed with send-keys, the screen read with capture-pane, the terminal's modes read with
// stty once roxu has gone.
#include "tests/support/SimRobot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

constexpr const char* ROXU = ROXU_PATH;
constexpr auto SCREEN_LIMIT = 15s;
constexpr const char* WALK_FORWARD = "PLAY:ACTION:WALK:0:10000";
constexpr const char* STOP_WALK = "PLAY:ACTION:STOP_WALK";

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string Quoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

// The robot's commands apart from the status questions.
std::vector<std::string> Orders(const SimRobot& sim) {
    std::vector<std::string> orders;
    for (const std::string& c : sim.Commands()) {
        if (c.rfind("PRINT:", 0) != 0)
            orders.push_back(c);
    }
    return orders;
}

// roxu drive in a tmux pane of the given size, on a tmux server of its own. When roxu ends,
// the pane's shell writes its exit status and the terminal's modes to files, and stays.
class DriveTerminal {
public:
    DriveTerminal(const std::string& address, int columns = 80, int lines = 24) {
        m_dir = fs::temp_directory_path() /
                ("roxu-drive-" + std::to_string(getpid()) + "-" + std::to_string(s_count++));
        fs::create_directories(m_dir);
        m_tmux = "env -i PATH=/usr/bin:/bin TERM=xterm TMUX_TMPDIR=" + Quoted(m_dir.string()) +
                 " HOME=" + Quoted(m_dir.string()) + " tmux -L drive -f /dev/null";
        const std::string dir = m_dir.string();
        std::ofstream script(m_dir / "run.sh");
        script << "ulimit -c 0\n"
               << "sh -c 'echo $$ > " << dir << "/pid; exec " << ROXU << " -a " << address
               << " drive'\n"
               << "status=$?\n"
               << "stty -a > " << dir << "/stty\n"
               << "echo $status > " << dir << "/rc.part && mv " << dir << "/rc.part " << dir
               << "/rc\n"
               << "sleep 120\n";
        script.close();
        m_started = Tmux("new-session -d -s drive -x " + std::to_string(columns) + " -y " +
                         std::to_string(lines) + " " + Quoted("sh " + dir + "/run.sh"));
    }
    ~DriveTerminal() {
        Tmux("kill-server");
        const pid_t pid = Pid();
        if (pid > 0 && kill(pid, 0) == 0)
            kill(pid, SIGKILL);
        std::error_code ignored;
        fs::remove_all(m_dir, ignored);
    }

    std::string Tmux(const std::string& arguments) const {
        std::string output;
        if (FILE* pipe = popen((m_tmux + " " + arguments + " 2>&1").c_str(), "r")) {
            char buffer[4096];
            for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
                output.append(buffer, n);
            pclose(pipe);
        }
        return output;
    }
    // Keys by tmux's names ("Up", "Escape", "C-c", "?").
    void Keys(const std::string& keys) const { Tmux("send-keys -t drive:0 " + keys); }
    void Text(const std::string& text) const { Tmux("send-keys -t drive:0 -l " + Quoted(text)); }
    std::string Screen() const { return Tmux("capture-pane -p -t drive:0"); }
    bool WaitForScreen(const std::string& text) const {
        return WaitUntil([&] { return Screen().find(text) != std::string::npos; }, SCREEN_LIMIT);
    }

    pid_t Pid() const {
        std::istringstream in(ReadFile(m_dir / "pid"));
        pid_t pid = -1;
        in >> pid;
        return pid;
    }
    // roxu's exit status as its shell saw it (128 + the signal that ended it); -1 while it runs.
    int WaitForExit(std::chrono::milliseconds limit = SCREEN_LIMIT) const {
        if (!WaitUntil([&] { return fs::exists(m_dir / "rc"); }, limit))
            return -1;
        return std::stoi(ReadFile(m_dir / "rc"));
    }
    // The terminal's modes right after roxu ended.
    std::string Modes() const { return ReadFile(m_dir / "stty"); }

private:
    static inline int s_count = 0;
    fs::path m_dir;
    std::string m_tmux;

public:
    std::string m_started; // what tmux said on starting the session: nothing when it worked
};

// The modes of a terminal that reads lines again: echo, line editing and Ctrl-C as a signal.
void ExpectRestored(const std::string& modes) {
    for (const char* mode : {"icanon", "echo", "isig", "icrnl", "opost"}) {
        EXPECT_TRUE(std::regex_search(modes, std::regex(std::string("(^|\\s)") + mode + "\\s")))
            << mode << " is off:\n"
            << modes;
    }
}

// Types a key and waits until the robot has received one more order and the screen says it
// was sent: keys typed while a command is on its way are dropped, as a held key's repeats.
::testing::AssertionResult Order(const DriveTerminal& t, const SimRobot& sim,
                                 const std::function<void()>& type, const std::string& label) {
    const std::size_t before = Orders(sim).size();
    type();
    if (!WaitUntil([&] { return Orders(sim).size() > before; }, SCREEN_LIMIT))
        return ::testing::AssertionFailure() << "no order arrived; the screen:\n" << t.Screen();
    if (!t.WaitForScreen("last: " + label + ": sent"))
        return ::testing::AssertionFailure() << "not shown as sent:\n" << t.Screen();
    return ::testing::AssertionSuccess();
}

// Escape until roxu has gone (an Escape that comes while a command is on its way is dropped
// with the other keys); its exit status, or -1.
int Leave(const DriveTerminal& t) {
    for (int tries = 0; tries < 30; ++tries) {
        t.Keys("Escape");
        if (const int status = t.WaitForExit(500ms); status != -1)
            return status;
    }
    return -1;
}

std::string Started(const DriveTerminal& t) {
    if (!t.m_started.empty())
        return "tmux: " + t.m_started;
    return t.WaitForScreen("link open") ? "" : "drive did not start:\n" + t.Screen();
}

} // namespace

TEST(DriveTerminal, EachKeySendsThePanelsCommand) {
    SimRobot sim("127.0.55.1");
    ASSERT_TRUE(sim.Listening());
    DriveTerminal t("127.0.55.1");
    ASSERT_EQ(Started(t), "");
    const struct {
        const char* key; // tmux's name, or literal text with a leading '='
        const char* label;
        const char* order;
    } cases[] = {
        {"Up", "fwd", "PLAY:ACTION:WALK:0:10000"},
        {"Down", "bwd", "PLAY:ACTION:WALK:-180:10000"},
        {"Left", "turn left", "PLAY:ACTION:TURN:10000"},
        {"Right", "turn right", "PLAY:ACTION:TURN:-10000"},
        {"=q", "fl", "PLAY:ACTION:WALK:45:10000"},
        {"=e", "fr", "PLAY:ACTION:WALK:-45:10000"},
        {"=Z", "bl", "PLAY:ACTION:WALK:135:10000"},
        {"=c", "br", "PLAY:ACTION:WALK:-135:10000"},
        {"Space", "stop", STOP_WALK},
        {"=u", "look up-left", "PLAY:ACTION:MOVE.HEAD.FAST:60:45"},
        {"=i", "look up", "PLAY:ACTION:MOVE.HEAD.FAST:0:45"},
        {"=o", "look up-right", "PLAY:ACTION:MOVE.HEAD.FAST:-60:45"},
        {"=j", "look left", "PLAY:ACTION:MOVE.HEAD.FAST:60:0"},
        {"=k", "look centre", "PLAY:ACTION:MOVE.HEAD.FAST:0:0"},
        {"=l", "look right", "PLAY:ACTION:MOVE.HEAD.FAST:-60:0"},
        {"=m", "look down-left", "PLAY:ACTION:MOVE.HEAD.FAST:60:-45"},
        {"=,", "look down", "PLAY:ACTION:MOVE.HEAD.FAST:0:-45"},
        {"=.", "look down-right", "PLAY:ACTION:MOVE.HEAD.FAST:-60:-45"},
        {"=1", "stand", "PLAY:ACTION:STAND"},
        {"=2", "sit", "PLAY:ACTION:SIT"},
        {"=3", "lie", "PLAY:ACTION:LIE"},
        {"=r", "run", "RUN"},
        {"=x", "end", "END"},
    };
    for (const auto& c : cases) {
        const std::string key = c.key;
        ASSERT_TRUE(Order(
            t, sim,
            [&] {
                if (key[0] == '=')
                    t.Text(key.substr(1));
                else
                    t.Keys(key);
            },
            c.label))
            << key;
        EXPECT_EQ(Orders(sim).back(), c.order) << key;
    }
    EXPECT_EQ(Orders(sim).size(), std::size(cases));

    // P: a name completed from the catalogue with Tab, then played; an unknown one is refused.
    t.Text("p");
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
    EXPECT_EQ(Orders(sim).size(), std::size(cases) + 1);

    // ? shows the keys; the next key goes back and sends nothing.
    t.Keys("?");
    EXPECT_TRUE(t.WaitForScreen("stand, sit, lie")) << t.Screen();
    t.Text("1");
    EXPECT_TRUE(t.WaitForScreen("link open")) << t.Screen();
    EXPECT_EQ(Leave(t), 0);
    EXPECT_EQ(Orders(sim).size(), std::size(cases) + 1);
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

TEST(DriveTerminal, RobotThatStopsAnsweringShowsNoAnswer) {
    SimRobot sim("127.0.55.3", {"--silent-after-check"});
    ASSERT_TRUE(sim.Listening());
    DriveTerminal t("127.0.55.3");
    const std::regex unanswered("battery no answer +busy no answer\n");
    EXPECT_TRUE(WaitUntil([&] { return std::regex_search(t.Screen(), unanswered); }, 30s))
        << t.Screen();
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
    DriveTerminal t("127.0.55.6");
    ASSERT_TRUE(t.WaitForScreen("no answer")) << t.Screen();
    t.Keys("Up");
    EXPECT_TRUE(t.WaitForScreen("LINK LOST")) << t.Screen();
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
