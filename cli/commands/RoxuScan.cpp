// roxu scan: the robots on the local network, found by a bounded parallel probe of port 21002
// and the panel's model check; the networks checked before anything is sent, the findings
// listed by address.
#include "cli/ProgressLine.h"
#include "cli/RoxuCommand.h"
#include "link/Join.h"
#include "link/RobotVocabulary.h"
#include "robots/FindRobots.h"

#include <CLI/CLI.hpp>

#include <cstring>

namespace {

constexpr unsigned MIN_TIMEOUT_MS = 1;
constexpr unsigned MAX_TIMEOUT_MS = 60000;
constexpr const char* ROBOT_NAME = "ROXU VMB-7";
constexpr const char* REMEMBERED_MARK = "  (remembered)";
constexpr const char* UNKNOWN_BATTERY = "?";

bool SameAddress(const IpAddress4& a, const IpAddress4& b) {
    return std::memcmp(a.bytes, b.bytes, sizeof a.bytes) == 0;
}

std::string FindingLine(const ProbeFinding& f, bool remembered) {
    std::string line = AddressText(f.address) + "  ";
    if (f.model == SUPPORTED_MODEL)
        line += std::string(ROBOT_NAME) + "  battery " +
                (f.battery ? std::to_string(*f.battery) + "%" : UNKNOWN_BATTERY);
    else
        line += "other model " + std::to_string(f.model);
    return remembered ? line + REMEMBERED_MARK : line;
}

nlohmann::ordered_json FindingJson(const ProbeFinding& f, bool remembered) {
    const bool robot = f.model == SUPPORTED_MODEL;
    nlohmann::ordered_json battery = nullptr;
    if (robot && f.battery)
        battery = *f.battery;
    return {{"address", AddressText(f.address)},
            {"model", f.model},
            {"vmb7", robot},
            {"battery", battery},
            {"remembered", remembered}};
}

class RoxuScan final : public RoxuCommand {
public:
    RoxuScan()
        : RoxuCommand("scan",
                      "the robots on the local network, each checked as the panel checks it") {}

    std::vector<std::string> Examples() const override {
        return {"roxu scan --remember", "roxu scan 192.168.1.0/24 --json"};
    }

    std::string Footer() const override {
        return "Without NETWORK: the network of every interface that is up, loopback left out, "
               "each narrowed to the /24 around the interface's address when it is larger.\n"
               "Each address gets MS for the whole of its probe, at most " +
               std::to_string(PROBE_MAX_IN_FLIGHT) +
               " at once; only the model question and, for a VMB-7, one battery question are "
               "sent.\nExit status: 0 a VMB-7 was found, 1 none, 2 usage error, 130 Ctrl-C.";
    }

    void Define(CLI::App& c) override {
        c.add_option("NETWORK", m_networkTexts,
                     "networks as A.B.C.D/BITS (a bare A.B.C.D is that one host); more than " +
                         std::to_string(SCAN_MAX_ADDRESSES) + " addresses want --force")
            ->type_name("NETWORK/BITS");
        c.add_option("--timeout", m_timeoutMs,
                     "how long each address is given, in ms (default " +
                         std::to_string(PROBE_DEFAULT_TIMEOUT_MS) + ")")
            ->type_name("MS")
            ->check(CLI::Range(MIN_TIMEOUT_MS, MAX_TIMEOUT_MS));
        c.add_flag("--json", m_json, "print one JSON array");
        c.add_flag("--remember", m_remember,
                   "when exactly one VMB-7 answers, store it as the address the panel offers");
        c.add_flag("--force", m_force,
                   "scan more than " + std::to_string(SCAN_MAX_ADDRESSES) + " addresses (up to " +
                       std::to_string(SCAN_MAX_FORCED_ADDRESSES) + ")");
    }

    bool TalksToRobot() const override { return false; }

    int Run(CommandRun& r) override {
        std::vector<ScanNetwork> networks;
        if (const int code = ChooseNetworks(r, networks); code != ROXU_EXIT_DONE)
            return code;
        const std::optional<IpAddress4> remembered = r.RememberedAddress();

        r.CatchInterrupt();
        ProgressLine progress(r.ErrorOutput(),
                              r.Around().errorIsTerminal && r.Around().errorIsTerminal());
        ProbeWatch watch;
        watch.interrupted = [&r] { return r.Interrupted(); };
        watch.progress = [&progress](std::size_t probed, std::size_t total) {
            progress.Show("scanning: " + std::to_string(probed) + " of " + std::to_string(total) +
                          " addresses probed");
        };
        const FindOutcome outcome = FindRobots(networks, m_timeoutMs, watch);
        progress.Clear();
        if (outcome.interrupted) {
            r.Error("scan stopped; every connection is closed");
            return ROXU_EXIT_INTERRUPTED;
        }
        if (!outcome.error.empty()) {
            r.Error(outcome.error);
            return ROXU_EXIT_NO_ROBOT;
        }
        if (outcome.notProbed > 0)
            r.Error(std::to_string(outcome.notProbed) +
                    " addresses were not probed: the system gave no socket for them");

        std::vector<const ProbeFinding*> robots;
        nlohmann::ordered_json list = nlohmann::ordered_json::array();
        std::vector<std::string> lines;
        for (const ProbeFinding& f : outcome.found) {
            const bool mark = remembered && SameAddress(*remembered, f.address);
            if (f.model == SUPPORTED_MODEL)
                robots.push_back(&f);
            if (m_json)
                list.push_back(FindingJson(f, mark));
            else
                lines.push_back(FindingLine(f, mark));
        }
        if (m_json)
            r.Print(list.dump());
        else if (!lines.empty())
            r.Print(Join(lines, "\n"));

        if (robots.empty()) {
            r.Error("no " + std::string(ROBOT_NAME) + " answered on " +
                    std::to_string(outcome.addresses) +
                    (outcome.addresses == 1 ? " address" : " addresses"));
            return ROXU_EXIT_NO_ROBOT;
        }
        if (!m_remember)
            return ROXU_EXIT_DONE;
        if (robots.size() > 1) {
            r.Error(std::to_string(robots.size()) + " robots found; nothing remembered: pick one "
                                                    "with roxu remember ADDRESS");
            return ROXU_EXIT_DONE;
        }
        if (!r.RememberAddress(robots.front()->address))
            return ROXU_EXIT_NO_ANSWER;
        r.Error("remembered " + AddressText(robots.front()->address) +
                ": the panel offers it at its next start");
        return ROXU_EXIT_DONE;
    }

private:
    // The networks to probe, checked; a usage error's status when they cannot be probed.
    int ChooseNetworks(CommandRun& r, std::vector<ScanNetwork>& networks) const {
        const std::vector<plat::InterfaceNetwork> own = r.Around().localNetworks
                                                            ? r.Around().localNetworks()
                                                            : std::vector<plat::InterfaceNetwork>();
        ScanChoice choice = ChooseScanNetworks(m_networkTexts, own, m_force);
        for (const std::string& note : choice.notes)
            r.Error(note);
        const std::string count = std::to_string(choice.count) + " addresses: ";
        switch (choice.problem) {
        case ScanChoiceProblem::None:
            networks = std::move(choice.networks);
            return ROXU_EXIT_DONE;
        case ScanChoiceProblem::NoInterface:
            return r.Usage("no network to scan: no interface is up with an IPv4 address "
                           "other than loopback; name one, as in: roxu scan 192.168.1.0/24");
        case ScanChoiceProblem::Unreadable:
            return r.Usage(choice.why);
        case ScanChoiceProblem::NotLocal:
            return r.Usage(choice.why + ": not a local network (roxu scans loopback, the private "
                                        "and link-local ranges and this machine's own networks)");
        case ScanChoiceProblem::TooMany:
            return r.Usage(count + "too many to scan; at most " +
                           std::to_string(SCAN_MAX_FORCED_ADDRESSES) + " (a /16)");
        case ScanChoiceProblem::WantsForce:
            return r.Usage(count + "more than " + std::to_string(SCAN_MAX_ADDRESSES) +
                           " want --force (up to " + std::to_string(SCAN_MAX_FORCED_ADDRESSES) +
                           ")");
        }
        return ROXU_EXIT_DONE;
    }

    std::vector<std::string> m_networkTexts; // as given; none: the interfaces' networks
    unsigned m_timeoutMs = PROBE_DEFAULT_TIMEOUT_MS;
    bool m_json = false;
    bool m_remember = false;
    bool m_force = false;
};

} // namespace

std::unique_ptr<RoxuCommand> MakeRoxuScan() {
    return std::make_unique<RoxuScan>();
}
