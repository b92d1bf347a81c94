// The simulated robot's network side: listens, serves one connection at a time, stops.
#pragma once

#include "platform/WinsockServer.h"
#include "sim/CommandLog.h"
#include "sim/RobotState.h"
#include "sim/SimOptions.h"

#include <chrono>
#include <cstdint>

namespace sim {

class SimServer {
public:
    SimServer(const SimOptions& options, CommandLog& log);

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
};

} // namespace sim
