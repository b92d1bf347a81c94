// roxu-sim started from the Windows side of a test (wine runs Linux programs too), its log read
// back through drive Z:.
#pragma once

#include "tests/win32e2e/Win32Driver.h"

#include <string>
#include <vector>

namespace e2e {

class SimProcess {
public:
    // Runs roxu-sim on address (127.0.0.0/8) with the extra switches, its log in work, and
    // waits a bounded time until it listens. It always has an exit bound of its own as well.
    SimProcess(const WorkDir& work, const std::string& address,
               const std::vector<std::string>& switches = {});
    ~SimProcess(); // stops it and waits for its last note
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;

    bool Listening() const { return m_listening; }
    std::string Log() const;
    // The commands received so far, as logged, the simulator's own notes left out.
    std::vector<std::string> Commands() const;
    // The commands that are not PRINT queries.
    std::vector<std::string> Sent() const;
    // How many connections it has accepted so far.
    int Connections() const;
    bool WaitForCommands(size_t count, DWORD limitMs = WAIT_MS) const;

private:
    std::string m_logWin, m_pidWin;
    bool m_listening = false;
};

} // namespace e2e
