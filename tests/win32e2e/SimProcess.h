// roxu-sim.exe started from the Windows side of a test, the Windows panel's robot: its log
// read back as the program writes it.
#pragma once

#include "tests/support/SimRobot.h"
#include "tests/win32e2e/Win32Driver.h"

#include <string>
#include <vector>

namespace e2e {

class SimProcess {
public:
    // Runs roxu-sim.exe on address (127.0.0.0/8) with the extra switches and waits a bounded
    // time until it listens. It always has an exit bound of its own as well. The log is kept
    // apart from work, which only the panel uses.
    SimProcess(const WorkDir& work, const std::string& address,
               const std::vector<std::string>& switches = {});
    ~SimProcess() = default; // stops it by Ctrl-C, as a user would, and waits for it
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;

    bool Listening() const { return m_robot.Listening(); }
    std::string Log() const { return m_robot.Log(); }
    // The commands received so far, as logged, the simulator's own notes left out.
    std::vector<std::string> Commands() const { return m_robot.Commands(); }
    // The commands that are not PRINT queries.
    std::vector<std::string> Sent() const;
    // How many connections it has accepted so far.
    int Connections() const;
    bool WaitForCommands(size_t count, DWORD limitMs = WAIT_MS) const;

private:
    SimRobot m_robot;
};

} // namespace e2e
