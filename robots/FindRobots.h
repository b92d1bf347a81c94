// Finding robots on the local network: every host of the networks probed side by side, each
// answer checked as the panel checks its robot, what answered sorted by address. roxu scan
// shows it; any other front end can call it the same way.
#pragma once

#include "robots/HostProber.h"
#include "robots/ScanNetwork.h"

#include <cstddef>
#include <vector>

struct FindOutcome : ProbeOutcome {
    std::size_t addresses = 0; // the host addresses of the networks, each probed once
};

// Probes every host of the networks (ScanHosts), each given timeoutMs for the whole of its
// probe, as ProbeHosts does; watch looks for an interrupt, counts the progress and hears of
// each host that answered as soon as its probe ends. found comes back sorted by address. Which
// networks may be probed is the caller's to check first (IsLocalNetwork, the size limits).
FindOutcome FindRobots(const std::vector<ScanNetwork>& networks, unsigned timeoutMs,
                       const ProbeWatch& watch);
