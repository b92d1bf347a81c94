// Finding robots on the local network: every host of the networks probed side by side, each
// answer checked as the panel checks its robot, what answered sorted by address. roxu scan
// shows it; any other front end can call it the same way.
#pragma once

#include "robots/HostProber.h"
#include "robots/ScanNetwork.h"

#include <cstddef>
#include <cstdint>
#include <string>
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

// What keeps a choice of networks from being scanned.
enum class ScanChoiceProblem {
    None,
    NoInterface, // none was named, and no interface is up with an IPv4 address but loopback
    Unreadable,  // a network named is not one
    NotLocal,    // a network named is not a local one (IsLocalNetwork)
    TooMany,     // more than SCAN_MAX_FORCED_ADDRESSES addresses
    WantsForce,  // more than SCAN_MAX_ADDRESSES addresses without force
};

struct ScanChoice {
    std::vector<ScanNetwork> networks; // what to probe, when nothing is in the way
    std::vector<std::string> notes;    // each interface's network that was narrowed
    ScanChoiceProblem problem = ScanChoiceProblem::None;
    std::string why;         // Unreadable: the reason; NotLocal: the network as it was named
    std::uint64_t count = 0; // TooMany, WantsForce: the addresses the networks named span
};

// The networks a scan probes: those named, each read and checked to be a local one, at most
// SCAN_MAX_ADDRESSES addresses unless forced and never more than SCAN_MAX_FORCED_ADDRESSES;
// none named, the networks of the interfaces own (InterfaceScanNetworks). The first problem
// found stops the choice; each front end words it as it must.
ScanChoice ChooseScanNetworks(const std::vector<std::string>& named,
                              const std::vector<plat::InterfaceNetwork>& own, bool force);
