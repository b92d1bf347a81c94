// roxu-sim started from the Windows side of a test (wine runs Linux programs too), its log read
// back through drive Z:.
#include "tests/win32e2e/SimProcess.h"

#include "tests/win32e2e/E2eConfig.h"

#include <fstream>
#include <sstream>

namespace e2e {

namespace {

constexpr const char* QUERY_PREFIX = "PRINT:%d:";
constexpr const char* LISTENING_NOTE = "# listening on ";
constexpr const char* CONNECTED_NOTE = "# connected from ";
constexpr const char* STOPPED_NOTE = "# stopped";
constexpr int SIM_EXIT_SECONDS = 240;

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs a Linux command line through /bin/sh, without waiting for it: wine gives no handle that
// can be waited on for a Linux process.
bool RunShell(const std::string& script) {
    std::string line = "/bin/sh -c \"" + script + "\"";
    std::vector<char> buffer(line.begin(), line.end());
    buffer.push_back('\0');
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!::CreateProcessA("/bin/sh", buffer.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                          &si, &pi))
        return false;
    ::CloseHandle(pi.hThread);
    ::CloseHandle(pi.hProcess);
    return true;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);)
        lines.push_back(l);
    return lines;
}

} // namespace

SimProcess::SimProcess(const WorkDir& work, const std::string& address,
                       const std::vector<std::string>& switches) {
    const std::string logUnix = work.unix + "/sim-" + address + ".log";
    const std::string pidUnix = work.unix + "/sim-" + address + ".pid";
    m_logWin = work.windows + "\\sim-" + address + ".log";
    m_pidWin = work.windows + "\\sim-" + address + ".pid";
    std::string command = std::string(ROXU_SIM_PATH) + " " + address;
    for (const std::string& s : switches)
        command += " " + s;
    command += " --exit-after-seconds " + std::to_string(SIM_EXIT_SECONDS);
    // A log left by an earlier simulator on the same address would pass for this one's.
    ::DeleteFileA(m_logWin.c_str());
    ::DeleteFileA(m_pidWin.c_str());
    if (!RunShell("echo $$ > " + pidUnix + "; exec " + command + " > " + logUnix + " 2>&1"))
        return;
    m_listening = WaitUntil([&] { return Log().find(LISTENING_NOTE) != std::string::npos; }, 5000);
}

SimProcess::~SimProcess() {
    const std::string pid = ReadFile(m_pidWin);
    if (pid.empty())
        return;
    RunShell("kill " + pid.substr(0, pid.find_first_of("\r\n")));
    WaitUntil([&] { return Log().find(STOPPED_NOTE) != std::string::npos; }, 5000);
}

std::string SimProcess::Log() const {
    return ReadFile(m_logWin);
}

std::vector<std::string> SimProcess::Commands() const {
    std::vector<std::string> out;
    for (const std::string& l : Lines(Log()))
        if (l.empty() || l[0] != '#')
            out.push_back(l);
    return out;
}

std::vector<std::string> SimProcess::Sent() const {
    std::vector<std::string> out;
    for (const std::string& c : Commands())
        if (c.rfind(QUERY_PREFIX, 0) != 0)
            out.push_back(c);
    return out;
}

int SimProcess::Connections() const {
    int n = 0;
    for (const std::string& l : Lines(Log()))
        n += l.rfind(CONNECTED_NOTE, 0) == 0;
    return n;
}

bool SimProcess::WaitForCommands(size_t count, DWORD limitMs) const {
    return WaitUntil([&] { return Commands().size() >= count; }, limitMs);
}

} // namespace e2e
