// The scan's thread: FindRobots with an interrupt that is a flag, so that it never needs the
// interpreter, and a queue of what answered between it and the one who iterates.
#include "python/RobotScan.h"

#include <chrono>
#include <utility>

RobotScan::RobotScan(std::vector<ScanNetwork> networks, unsigned timeoutMs)
    : m_thread(&RobotScan::Probe, this, std::move(networks), timeoutMs) {}

RobotScan::~RobotScan() {
    Stop();
}

void RobotScan::Probe(std::vector<ScanNetwork> networks, unsigned timeoutMs) {
    ProbeWatch watch;
    watch.interrupted = [this] { return m_stop.load(); };
    watch.found = [this](const ProbeFinding& finding) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_found.push_back(finding);
        }
        m_changed.notify_all();
    };
    FindOutcome outcome = FindRobots(networks, timeoutMs, watch);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_error = std::move(outcome.error);
        m_ended = true;
    }
    m_changed.notify_all();
}

RobotScan::Next RobotScan::Take(unsigned waitMs, ProbeFinding& finding) {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait_for(lock, std::chrono::milliseconds(waitMs),
                       [this] { return !m_found.empty() || m_ended; });
    if (!m_found.empty()) {
        finding = m_found.front();
        m_found.pop_front();
        return Next::Found;
    }
    return m_ended ? Next::Ended : Next::Waiting;
}

void RobotScan::Stop() {
    m_stop = true;
    // Stop may come from the iterating thread and from another at once: one of them joins.
    std::lock_guard<std::mutex> joining(m_joining);
    if (m_thread.joinable())
        m_thread.join();
    std::lock_guard<std::mutex> lock(m_mutex);
    m_found.clear();
}

std::string RobotScan::Error() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_error;
}
