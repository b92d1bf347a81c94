// Launches roxu-sim as a child process with its stdout in a temporary log file.
#include "tests/support/SimRobot.h"

#include <arpa/inet.h>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

constexpr const char* SIM_PATH = ROXU_SIM_PATH;
// Far beyond any one test's run, yet the simulator ends by itself should a test die.
constexpr const char* SIM_LIFETIME_SECONDS = "600";
constexpr auto START_LIMIT = std::chrono::seconds(10);
constexpr auto STOP_LIMIT = std::chrono::seconds(5);
constexpr auto POLL_STEP = std::chrono::milliseconds(5);
constexpr const char* LISTENING_NOTE = "# listening on ";
constexpr char NOTE_MARK = '#';
constexpr int KILLED_STATUS = 128 + SIGKILL;

int StatusOf(int waitStatus) {
    if (WIFEXITED(waitStatus))
        return WEXITSTATUS(waitStatus);
    if (WIFSIGNALED(waitStatus))
        return 128 + WTERMSIG(waitStatus);
    return -1;
}

} // namespace

SimRobot::SimRobot(const std::string& address, const std::vector<std::string>& switches) {
    in_addr parsed{};
    if (inet_pton(AF_INET, address.c_str(), &parsed) == 1)
        std::memcpy(m_address.bytes, &parsed.s_addr, 4);

    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/roxu-sim-XXXXXX.log";
    std::vector<char> path(pattern.begin(), pattern.end());
    path.push_back('\0');
    int logFd = mkstemps(path.data(), 4);
    if (logFd < 0)
        return;
    m_logPath = path.data();

    std::vector<std::string> args = {SIM_PATH, address, "--exit-after-seconds",
                                     SIM_LIFETIME_SECONDS};
    args.insert(args.end(), switches.begin(), switches.end());
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, logFd, STDOUT_FILENO);
    pid_t pid = -1;
    int rc = posix_spawn(&pid, SIM_PATH, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(logFd);
    if (rc != 0)
        return;
    m_pid = pid;

    auto until = std::chrono::steady_clock::now() + START_LIMIT;
    while (std::chrono::steady_clock::now() < until) {
        if (Log().find(LISTENING_NOTE) != std::string::npos) {
            m_listening = true;
            return;
        }
        if (Reap(false))
            return; // it ended before listening
        std::this_thread::sleep_for(POLL_STEP);
    }
}

SimRobot::~SimRobot() {
    Stop();
    if (!m_logPath.empty())
        ::unlink(m_logPath.c_str());
}

std::string SimRobot::Log() const {
    std::ifstream in(m_logPath, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> SimRobot::Commands() const {
    std::vector<std::string> commands;
    std::istringstream in(Log());
    std::string line;
    // Only whole lines: the simulator may be in the middle of writing the last one.
    while (std::getline(in, line)) {
        if (in.eof())
            break;
        if (line.empty() || line[0] != NOTE_MARK)
            commands.push_back(line);
    }
    return commands;
}

int SimRobot::CountCommands(const std::string& line) const {
    int n = 0;
    for (const std::string& c : Commands())
        n += c == line;
    return n;
}

bool SimRobot::WaitForCommands(std::size_t count, std::chrono::milliseconds limit) const {
    auto until = std::chrono::steady_clock::now() + limit;
    for (;;) {
        if (Commands().size() >= count)
            return true;
        if (std::chrono::steady_clock::now() >= until)
            return false;
        std::this_thread::sleep_for(POLL_STEP);
    }
}

int SimRobot::WaitForExit(std::chrono::milliseconds limit) {
    auto until = std::chrono::steady_clock::now() + limit;
    for (;;) {
        if (m_pid < 0 || Reap(false))
            return m_status;
        if (std::chrono::steady_clock::now() >= until)
            return -1;
        std::this_thread::sleep_for(POLL_STEP);
    }
}

int SimRobot::Stop() {
    if (m_pid < 0)
        return m_status;
    ::kill(m_pid, SIGTERM);
    if (WaitForExit(STOP_LIMIT) >= 0)
        return m_status;
    ::kill(m_pid, SIGKILL);
    Reap(true);
    m_status = KILLED_STATUS;
    return m_status;
}

bool SimRobot::Reap(bool wait) {
    int waitStatus = 0;
    pid_t r = ::waitpid(m_pid, &waitStatus, wait ? 0 : WNOHANG);
    if (r != m_pid)
        return false;
    m_status = StatusOf(waitStatus);
    m_pid = -1;
    return true;
}
