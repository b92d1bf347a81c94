// Launches roxu-sim as a child process with its stdout in a temporary log file; what does not
// depend on the operating system.
#include "tests/support/SimRobot.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

// Far beyond any one test's run, yet the simulator ends by itself should a test die.
constexpr const char* SIM_LIFETIME_SECONDS = "600";
// The limits bound real time, measured on steady_clock so that a change of the system clock cannot
// stretch or cut a wait.
constexpr auto START_LIMIT = std::chrono::seconds(10);
constexpr auto STOP_LIMIT = std::chrono::seconds(5);
constexpr auto POLL_STEP = std::chrono::milliseconds(5);
constexpr const char* LISTENING_NOTE = "# listening on ";
constexpr char NOTE_MARK = '#';
// The shell's convention for a process ended by signal 9, used on every system so that tests can
// compare one number.
constexpr int KILLED_STATUS = 128 + 9;

} // namespace

SimRobot::SimRobot(const std::string& address, const std::vector<std::string>& switches) {
    unsigned b[4] = {};
    char end = 0;
    if (std::sscanf(address.c_str(), "%u.%u.%u.%u%c", &b[0], &b[1], &b[2], &b[3], &end) == 4) {
        for (int i = 0; i < 4; ++i)
            m_address.bytes[i] = static_cast<std::uint8_t>(b[i]);
    }
    m_logPath = MakeLogFile();
    if (m_logPath.empty())
        return;
    std::vector<std::string> args = {address, "--exit-after-seconds", SIM_LIFETIME_SECONDS};
    args.insert(args.end(), switches.begin(), switches.end());
    if (!Start(args))
        return;
    // Set before the loop, because Reap clears it again if the simulator ends early.
    m_running = true;

    auto until = std::chrono::steady_clock::now() + START_LIMIT;
    while (std::chrono::steady_clock::now() < until) {
        // The log is looked at before Reap, so a simulator that announced itself and had already
        // ended by then still counts as having listened. If the limit passes, m_running stays true
        // and the destructor stops the process.
        if (Log().find(LISTENING_NOTE) != std::string::npos) {
            m_listening = true;
            return;
        }
        if (Reap(false))
            return; // it ended before listening
        std::this_thread::sleep_for(POLL_STEP);
    }
}

// The process is ended first, so that it is no longer writing to the log when the file is removed.
SimRobot::~SimRobot() {
    Stop();
    if (!m_logPath.empty())
        RemoveLogFile(m_logPath);
}

std::string SimRobot::Log() const {
    std::ifstream in(m_logPath, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    // Windows console programs end their lines with CR LF.
    std::string log = text.str();
    std::string::size_type to = 0;
    // Compacts in place; to never passes from. A CR goes only when an LF follows it: "a\r\nb\r"
    // becomes "a\nb\r".
    for (std::string::size_type from = 0; from < log.size(); ++from) {
        if (!(log[from] == '\r' && from + 1 < log.size() && log[from + 1] == '\n'))
            log[to++] = log[from];
    }
    log.resize(to);
    return log;
}

std::vector<std::string> SimRobot::Commands() const {
    std::vector<std::string> commands;
    std::istringstream in(Log());
    std::string line;
    // Only whole lines: the simulator may be in the middle of writing the last one.
    while (std::getline(in, line)) {
        // getline reaches the end of the text only on a line without its LF, so "A\nB" yields just
        // A. B appears in a later call once it is complete.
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
        // Tested before the time, so even a limit of zero checks the log once.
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
        // Once the end has been collected, m_running is false and the stored status is returned
        // without reaping a second time.
        if (!m_running || Reap(false))
            return m_status;
        if (std::chrono::steady_clock::now() >= until)
            return -1;
        std::this_thread::sleep_for(POLL_STEP);
    }
}

// May be called repeatedly: after the first time it just returns the stored status. If the
// simulator never started, that is -1.
int SimRobot::Stop() {
    if (!m_running)
        return m_status;
    AskToStop();
    if (WaitForExit(STOP_LIMIT) >= 0)
        return m_status;
    Kill();
    // Waits for the killed process so that it does not linger uncollected. The status Reap stores
    // is then replaced by the common value.
    Reap(true);
    m_status = KILLED_STATUS;
    return m_status;
}
