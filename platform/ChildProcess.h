// A program this one starts and watches until it ends, without waiting for it.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace plat {

class ChildProcess {
public:
    ChildProcess() = default;
    // Leaves the program running; only the watch ends.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Starts program (a path, or a name looked up as the system does: on Windows first in
    // this program's own folder) with the arguments and with the extra environment variables
    // on top of this process's. False, with the reason in error, when it cannot.
    bool Start(const std::string& program, const std::vector<std::string>& arguments,
               const std::vector<std::pair<std::string, std::string>>& environment,
               std::string& error);
    // True while the started program runs.
    bool Running();
    // The program's exit status once it has ended (128 + the signal on POSIX); -1 before.
    int ExitStatus() const { return m_status; }

private:
    std::intptr_t m_process = 0; // the process id on POSIX, its handle on Windows; 0: none
    int m_status = -1;
};

} // namespace plat
