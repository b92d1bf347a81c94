// Finding robots: the networks to probe, their hosts, the parallel probe, the findings in
// address order.
#include "robots/FindRobots.h"

#include <algorithm>
#include <cstring>

// Chooses which networks to scan and probes their hosts. ChooseScanNetworks takes the named
// networks, or the machine's own when none is named, and reports a refusal in choice.problem, to
// be checked before the networks go to FindRobots. FindRobots expands them into hosts, probes
// these and sorts the findings.
FindOutcome FindRobots(const std::vector<ScanNetwork>& networks, unsigned timeoutMs,
                       const ProbeWatch& watch) {
    const std::vector<IpAddress4> hosts = ScanHosts(networks);
    FindOutcome outcome{ProbeHosts(hosts, timeoutMs, watch), hosts.size()};
    std::sort(outcome.found.begin(), outcome.found.end(),
              [](const ProbeFinding& a, const ProbeFinding& b) {
                  // memcmp compares unsigned bytes from the first on, so a last byte of 9 sorts
                  // before 10, unlike in text order.
                  return std::memcmp(a.address.bytes, b.address.bytes, sizeof a.address.bytes) < 0;
              });
    return outcome;
}

ScanChoice ChooseScanNetworks(const std::vector<std::string>& named,
                              const std::vector<plat::InterfaceNetwork>& own, bool force) {
    ScanChoice choice;
    if (named.empty()) {
        choice.networks = InterfaceScanNetworks(own, choice.notes);
        if (choice.networks.empty())
            choice.problem = ScanChoiceProblem::NoInterface;
        // Returns before the address limits, which apply to named networks only.
        return choice;
    }
    for (const std::string& text : named) {
        ScanNetwork network{};
        if (!ParseScanNetwork(text, network, choice.why)) {
            choice.problem = ScanChoiceProblem::Unreadable;
            // One bad name ends the whole choice; networks accepted before it stay in the list.
            return choice;
        }
        if (!IsLocalNetwork(network, own)) {
            choice.problem = ScanChoiceProblem::NotLocal;
            choice.why = text;
            return choice;
        }
        choice.networks.push_back(network);
    }
    choice.count = CountScanAddresses(choice.networks);
    // Tested first, so force cannot lift this upper limit.
    if (choice.count > SCAN_MAX_FORCED_ADDRESSES)
        choice.problem = ScanChoiceProblem::TooMany;
    else if (choice.count > SCAN_MAX_ADDRESSES && !force)
        choice.problem = ScanChoiceProblem::WantsForce;
    return choice;
}
