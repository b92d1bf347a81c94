// roxu-sim.exe started from the Windows side of a test, the Windows panel's robot.
#include "tests/win32e2e/SimProcess.h"

#include <sstream>

namespace e2e {

namespace {

// Matched character by character at the start of a logged command. The %d is literal text here, as
// nothing in this class formats it.
constexpr const char* QUERY_PREFIX = "PRINT:%d:";
constexpr const char* CONNECTED_NOTE = "# connected from ";

} // namespace

SimProcess::SimProcess(const WorkDir&, const std::string& address,
                       const std::vector<std::string>& switches)
    : m_robot(address, switches) {}

std::vector<std::string> SimProcess::Sent() const {
    std::vector<std::string> out;
    // rfind with position 0 can match at the very start alone, so it works as a "starts with"
    // test.
    for (const std::string& c : Commands())
        if (c.rfind(QUERY_PREFIX, 0) != 0)
            out.push_back(c);
    return out;
}

int SimProcess::Connections() const {
    int n = 0;
    std::istringstream in(Log());
    // Counts accept notes over the whole log, so a connection that has since closed still counts.
    for (std::string l; std::getline(in, l);)
        n += l.rfind(CONNECTED_NOTE, 0) == 0;
    return n;
}

bool SimProcess::WaitForCommands(size_t count, DWORD limitMs) const {
    return m_robot.WaitForCommands(count, std::chrono::milliseconds(limitMs));
}

} // namespace e2e
