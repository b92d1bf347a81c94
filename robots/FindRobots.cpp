// Finding robots: the networks' hosts, the parallel probe, the findings in address order.
#include "robots/FindRobots.h"

#include <algorithm>
#include <cstring>

FindOutcome FindRobots(const std::vector<ScanNetwork>& networks, unsigned timeoutMs,
                       const ProbeWatch& watch) {
    const std::vector<IpAddress4> hosts = ScanHosts(networks);
    FindOutcome outcome{ProbeHosts(hosts, timeoutMs, watch), hosts.size()};
    std::sort(outcome.found.begin(), outcome.found.end(),
              [](const ProbeFinding& a, const ProbeFinding& b) {
                  return std::memcmp(a.address.bytes, b.address.bytes, sizeof a.address.bytes) < 0;
              });
    return outcome;
}
