// Looks for robots on many addresses at once: non-blocking connects to port 21002, a bounded
// number in flight, each answer confirmed by the link's model check.
#pragma once

#include "link/IpAddress4.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// At most this many connection attempts are open at once.
constexpr std::size_t PROBE_MAX_IN_FLIGHT = 256;
constexpr unsigned PROBE_DEFAULT_TIMEOUT_MS = 1000;

// A host that answered the model check.
struct ProbeFinding {
    IpAddress4 address;
    int model;                  // what it answered for the model variable
    std::optional<int> battery; // a model 7's battery level, when it answered that too
};

struct ProbeOutcome {
    std::vector<ProbeFinding> found; // in the order their probes ended
    std::size_t notProbed = 0;       // addresses for which no socket could be had
    bool interrupted = false;        // the user stopped the probe; every socket is closed
    std::string error;               // set when waiting on the sockets failed
};

struct ProbeWatch {
    // Looked at between waits (each at most a few tens of milliseconds).
    std::function<bool()> interrupted;
    // Addresses finished, of all; called when the first count changes.
    std::function<void(std::size_t probed, std::size_t total)> progress;
    // Each host that answered the model check, once its probe has ended.
    std::function<void(const ProbeFinding& finding)> found;
};

// Probes every address: each gets timeoutMs from the start of its connect for the whole of
// it (connect, model check, and for a model 7 one battery question). Nothing else is ever
// sent. Runs on the platform's sockets and clock.
ProbeOutcome ProbeHosts(const std::vector<IpAddress4>& hosts, unsigned timeoutMs,
                        const ProbeWatch& watch, std::size_t maxInFlight = PROBE_MAX_IN_FLIGHT);
