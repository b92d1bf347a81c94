// Starts roxu-sim for one test on a loopback address, reads its command log, stops it.
#pragma once

#include "link/IpAddress4.h"

#include <chrono>
#include <string>
#include <sys/types.h>
#include <vector>

class SimRobot {
public:
    // Runs roxu-sim on address (a 127.0.0.x text) with the extra switches, and waits a
    // bounded time until it listens. The simulator always gets an exit bound of its own, so
    // it ends even if this object never gets to stop it.
    explicit SimRobot(const std::string& address, const std::vector<std::string>& switches = {});
    // Stops the simulator if it still runs and removes its log.
    ~SimRobot();
    SimRobot(const SimRobot&) = delete;
    SimRobot& operator=(const SimRobot&) = delete;

    // True once the simulator has said that it listens.
    bool Listening() const { return m_listening; }
    IpAddress4 Address() const { return m_address; }

    // All the simulator has printed so far.
    std::string Log() const;
    // The commands received so far, one per entry, as logged (the simulator's '#' notes
    // left out).
    std::vector<std::string> Commands() const;
    // How many times line occurs among the commands.
    int CountCommands(const std::string& line) const;
    // Waits until at least count commands have been logged; false if the limit passed first.
    bool WaitForCommands(std::size_t count,
                         std::chrono::milliseconds limit = std::chrono::seconds(10)) const;

    // Waits for the simulator to end by itself; its exit status, or -1 if it still runs
    // when the limit passes.
    int WaitForExit(std::chrono::milliseconds limit);
    // Asks the simulator to stop (SIGTERM) and waits for it; its exit status. A simulator
    // that does not end within a few seconds is killed, and 128 + 9 is returned.
    int Stop();

private:
    bool Reap(bool wait);

    IpAddress4 m_address{};
    std::string m_logPath;
    pid_t m_pid = -1;
    bool m_listening = false;
    int m_status = -1;
};
