// Starts roxu-sim for one test on a loopback address, reads its command log, stops it. The
// same tests run the Linux program and, under wine, roxu-sim.exe.
#pragma once

#include "link/IpAddress4.h"

#include <chrono>
#include <cstdint>
#include <string>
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

    // All the simulator has printed so far, each line ended with LF alone.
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
    // Asks the simulator to stop (SIGTERM; Ctrl-C in its console on Windows) and waits
    // for it; its exit status. A simulator that does not end within a few seconds is killed,
    // and 128 + 9 is returned.
    int Stop();

private:
    // What each operating system does (SimRobotPosix.cpp, SimRobotWin32.cpp): an empty log
    // file of the simulator's own (its path, empty on failure), the process started with its
    // standard output there, the process asked to stop or killed, its end collected into
    // m_status without waiting or with.
    static std::string MakeLogFile();
    static void RemoveLogFile(const std::string& path);
    bool Start(const std::vector<std::string>& args);
    void AskToStop();
    void Kill();
    bool Reap(bool wait);

    IpAddress4 m_address{};
    std::string m_logPath;
    bool m_running = false;
    std::intptr_t m_process = 0; // the process id on POSIX, its handle on Windows
    bool m_listening = false;
    int m_status = -1;
};
