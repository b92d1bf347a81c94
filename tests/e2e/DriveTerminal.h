// roxu drive in a real terminal for the tests: a tmux pane of its own on a tmux server of its
// own, keys typed with send-keys, the screen read with capture-pane, the terminal's modes read
// with stty once roxu has gone; and the robot's orders as roxu-sim logged them.
#pragma once

#include "tests/support/SimRobot.h"

#include <gtest/gtest.h>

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

namespace drive_terminal {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr const char* ROXU = ROXU_PATH;
constexpr auto SCREEN_LIMIT = 15s;
constexpr const char* WALK_FORWARD = "PLAY:ACTION:WALK:0:10000";
constexpr const char* STOP_WALK = "PLAY:ACTION:STOP_WALK";

inline std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline std::string Quoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

inline bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

// The robot's commands apart from the status questions.
inline std::vector<std::string> Orders(const SimRobot& sim) {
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
    // options go after the word drive, as the shell reads them; roxu's shell runs under
    // launcher (a command that runs another, e.g. "unshare -rm") and runs setup (shell
    // commands without single quotes) before roxu.
    DriveTerminal(const std::string& address, int columns = 80, int lines = 24,
                  const std::string& options = "", const std::string& launcher = "",
                  const std::string& setup = "") {
        m_dir = fs::temp_directory_path() /
                ("roxu-drive-" + std::to_string(getpid()) + "-" + std::to_string(s_count++));
        fs::create_directories(m_dir);
        m_tmux = "env -i PATH=/usr/bin:/bin TERM=xterm TMUX_TMPDIR=" + Quoted(m_dir.string()) +
                 " HOME=" + Quoted(m_dir.string()) + " tmux -L drive -f /dev/null";
        const std::string dir = m_dir.string();
        std::ofstream script(m_dir / "run.sh");
        script << "ulimit -c 0\n"
               << launcher << " sh -c 'echo $$ > " << dir << "/pid; " << setup << " exec " << ROXU
               << " -a " << address << " drive " << options << "'\n"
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
inline void ExpectRestored(const std::string& modes) {
    for (const char* mode : {"icanon", "echo", "isig", "icrnl", "opost"}) {
        EXPECT_TRUE(std::regex_search(modes, std::regex(std::string("(^|\\s)") + mode + "\\s")))
            << mode << " is off:\n"
            << modes;
    }
}

// Types a key and waits until the robot has received one more order and the screen says it
// was sent: keys typed while a command is on its way are dropped, as a held key's repeats.
inline ::testing::AssertionResult Order(const DriveTerminal& t, const SimRobot& sim,
                                        const std::function<void()>& type,
                                        const std::string& label) {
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
inline int Leave(const DriveTerminal& t) {
    for (int tries = 0; tries < 30; ++tries) {
        t.Keys("Escape");
        if (const int status = t.WaitForExit(500ms); status != -1)
            return status;
    }
    return -1;
}

inline std::string Started(const DriveTerminal& t) {
    if (!t.m_started.empty())
        return "tmux: " + t.m_started;
    return t.WaitForScreen("link open") ? "" : "drive did not start:\n" + t.Screen();
}

} // namespace drive_terminal
