// roxu scan: the robots on the local network, found by a bounded parallel probe of port 21002
// and the panel's model check.
#include "cli/RoxuCommand.h"
#include "cli/scan/FindRobots.h"
#include "robots/HostProber.h"
#include "robots/ScanNetwork.h"

#include <CLI/CLI.hpp>

namespace {

constexpr unsigned MIN_TIMEOUT_MS = 1;
constexpr unsigned MAX_TIMEOUT_MS = 60000;

class RoxuScan final : public RoxuCommand {
public:
    RoxuScan()
        : RoxuCommand("scan",
                      "the robots on the local network, each checked as the panel checks it") {}

    std::string Footer() const override {
        return "Without NETWORK: the network of every interface that is up, loopback left out, "
               "each narrowed to the /24 around the interface's address when it is larger.\n"
               "Each address gets MS for the whole of its probe, at most " +
               std::to_string(PROBE_MAX_IN_FLIGHT) +
               " at once; only the model question and, for a VMB-7, one battery question are "
               "sent.\nExit status: 0 a VMB-7 was found, 1 none, 2 usage error, 130 Ctrl-C.";
    }

    void Define(CLI::App& c) override {
        c.add_option("NETWORK", m_request.networks,
                     "networks as A.B.C.D/BITS (a bare A.B.C.D is that one host); more than " +
                         std::to_string(SCAN_MAX_ADDRESSES) + " addresses want --force")
            ->type_name("NETWORK/BITS");
        c.add_option("--timeout", m_request.timeoutMs,
                     "how long each address is given, in ms (default " +
                         std::to_string(PROBE_DEFAULT_TIMEOUT_MS) + ")")
            ->type_name("MS")
            ->check(CLI::Range(MIN_TIMEOUT_MS, MAX_TIMEOUT_MS));
        c.add_flag("--json", m_request.json, "print one JSON array");
        c.add_flag("--remember", m_request.remember,
                   "when exactly one VMB-7 answers, store it as the address the panel offers");
        c.add_flag("--force", m_request.force,
                   "scan more than " + std::to_string(SCAN_MAX_ADDRESSES) + " addresses (up to " +
                       std::to_string(SCAN_MAX_FORCED_ADDRESSES) + ")");
    }

    bool TalksToRobot() const override { return false; }

    int Run(CommandRun& r) override {
        return RunScan(m_request, r.Output(), r.ErrorOutput(), ScanSurroundingsOf(r.Around()));
    }

private:
    ScanRequest m_request;
};

} // namespace

std::unique_ptr<RoxuCommand> MakeRoxuScan() {
    return std::make_unique<RoxuScan>();
}
