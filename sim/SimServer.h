// The simulated robot's network side: listens, serves one connection at a time, stops.
#pragma once

#include "platform/WinsockServer.h"
#include "sim/CommandLog.h"
#include "sim/RobotState.h"
#include "sim/SimOptions.h"

#include <chrono>
#include <cstdint>
#include <functional>

namespace sim {

class SimServer {
public:
    SimServer(const SimOptions& options, CommandLog& log);

    // Called once listening has begun; false ends the run with EXIT_NO_PANEL.
    void OnListening(std::function<bool()> listening) { m_listening = std::move(listening); }
    // Looked at between steps; false ends the run as an interrupt does.
    void KeepRunningWhile(std::function<bool()> goOn) { m_goOn = std::move(goOn); }

    // Listens and serves connections until an interrupt or one of the bounds ends it; the
    // process exit code (0 for an orderly end).
    int Run();

private:
    class Connection;

    std::int64_t NowMs() const;
    bool TimeUp(std::int64_t nowMs) const;
    bool StopRequested(std::int64_t nowMs) const;
    // Milliseconds to wait at most before wakeAtMs (or before the exit bound), -1: forever.
    int WaitMs(std::int64_t nowMs, std::int64_t wakeAtMs) const;
    void Serve(plat::SOCKET s);

    const SimOptions& m_options;
    CommandLog& m_log;
    RobotState m_state;
    std::chrono::steady_clock::time_point m_start;
    std::function<bool()> m_listening;
    std::function<bool()> m_goOn;
};

} // namespace sim
