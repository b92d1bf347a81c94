// The networks roxu scan probes: read from the command line or taken from the interfaces,
// checked against the size limits, and turned into the list of host addresses.
#pragma once

#include "link/IpAddress4.h"
#include "platform/NetworkInterfaces.h"

#include <cstdint>
#include <string>
#include <vector>

// More addresses than this want --force; more than the forced limit are never probed.
constexpr std::uint64_t SCAN_MAX_ADDRESSES = 1024;
constexpr std::uint64_t SCAN_MAX_FORCED_ADDRESSES = 65536;
// An interface's network larger than this is narrowed to the one around its address.
constexpr int SCAN_NARROWED_BITS = 24;

struct ScanNetwork {
    std::uint32_t base; // the network's first address, host order
    int bits;           // length of its prefix, 0 to 32

    std::uint64_t Size() const { return std::uint64_t{1} << (32 - bits); }
};

// "A.B.C.D/BITS" (or "A.B.C.D" for the one host), with host bits cleared. False, with the
// reason in why, for anything else.
bool ParseScanNetwork(const std::string& text, ScanNetwork& network, std::string& why);

// "A.B.C.D/BITS".
std::string FormatScanNetwork(const ScanNetwork& network);

// Whether a network lies where hosts of the user's own may be: loopback, the private and
// link-local ranges, or a network of one of this machine's interfaces.
bool IsLocalNetwork(const ScanNetwork& network, const std::vector<plat::InterfaceNetwork>& own);

// The network of each interface, narrowed to a /24 around its address when it is larger; a
// note for each one that was narrowed. Each network once.
std::vector<ScanNetwork> InterfaceScanNetworks(const std::vector<plat::InterfaceNetwork>& own,
                                               std::vector<std::string>& notes);

// The hosts of the networks, each once, in ascending order: a network's first and last
// address (its own and its broadcast address) are left out, except in a /31 or /32, where
// every address is a host.
std::vector<IpAddress4> ScanHosts(const std::vector<ScanNetwork>& networks);

// How many addresses the networks span together, overlaps counted once.
std::uint64_t CountScanAddresses(const std::vector<ScanNetwork>& networks);
