// A scan of the network that runs beside the interpreter and hands out each robot as soon as
// its probe ends, so that scan() can yield it while the other hosts are still being asked.
#pragma once

#include "robots/FindRobots.h"
#include "robots/ScanNetwork.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class RobotScan {
public:
    // Starts probing every host of the networks, each for timeoutMs, on a thread of its own.
    RobotScan(std::vector<ScanNetwork> networks, unsigned timeoutMs);
    // Stops the probe (every socket closed within one of the prober's waits) and waits for it.
    ~RobotScan();
    RobotScan(const RobotScan&) = delete;
    RobotScan& operator=(const RobotScan&) = delete;

    enum class Next { Found, Waiting, Ended };
    // Waits at most waitMs for a host that answered; Found fills finding, Ended once the probe
    // is over and every finding has been taken. Call it without the interpreter's lock.
    Next Take(unsigned waitMs, ProbeFinding& finding);

    // Asks the probe to end and waits until it has: nothing more is found after it.
    void Stop();

    // Why waiting on the sockets failed, once Take said Ended; empty when it did not.
    std::string Error() const;

private:
    void Probe(std::vector<ScanNetwork> networks, unsigned timeoutMs);

    std::atomic<bool> m_stop{false};
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<ProbeFinding> m_found;
    bool m_ended = false;
    std::string m_error;
    std::mutex m_joining;
    std::thread m_thread;
};
