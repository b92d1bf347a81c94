// roxu scan: the networks checked before anything is sent, the probe, the findings sorted by
// address; roxu remember: the one place where roxu writes the panel's settings.
#include "cli/scan/FindRobots.h"

#include "link/AddressText.h"
#include "link/RobotLink.h"
#include "platform/DataExchange.h"
#include "robots/DialogAddress.h"
#include "robots/HostProber.h"
#include "robots/ScanNetwork.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstring>

namespace {

using Json = nlohmann::ordered_json;

// Turns the scan and remember commands into checked input, calls on the surroundings and the
// prober, and an exit status. RunScan first settles the networks, expands them to hosts, probes
// them while a progress line is redrawn, then sorts, prints and perhaps stores what was found.
// RunRemember shares its reading and storing helpers, so both commands treat a stored address
// alike. Findings go to the result sink, while refusals, notes and progress go to the error
// stream, which keeps piped output free of them. Access to settings, interfaces and interrupts
// runs through ScanSurroundings, whose functions may be empty.
constexpr const char* PROGRAM = "roxu";
constexpr const char* ROBOT_NAME = "ROXU VMB-7";
constexpr const char* REMEMBERED_MARK = "  (remembered)";
constexpr const char* UNKNOWN_BATTERY = "?";
// Indexed by the box number that ReadDialogAddress reports, so the order must follow the address
// from left to right, starting at 0.
constexpr const char* BOX_NAMES[] = {"first", "second", "third", "fourth"};

void Say(std::ostream& err, const std::string& line) {
    err << PROGRAM << ": " << line << '\n';
}

int Usage(std::ostream& err, const std::string& line) {
    Say(err, line);
    return ROXU_EXIT_USAGE;
}

bool SameAddress(const IpAddress4& a, const IpAddress4& b) {
    return std::memcmp(a.bytes, b.bytes, sizeof a.bytes) == 0;
}

bool AddressBefore(const ProbeFinding& a, const ProbeFinding& b) {
    return std::memcmp(a.address.bytes, b.address.bytes, sizeof a.address.bytes) < 0;
}

// The address the panel will offer, read as the panel reads it; none when nothing usable is
// stored.
std::optional<IpAddress4> Remembered(const ScanSurroundings& around) {
    // Calling an empty std::function throws, so a missing reader is taken as nothing remembered.
    if (!around.rememberedAddress)
        return std::nullopt;
    const std::optional<std::string> text = around.rememberedAddress();
    IpAddress4 address{};
    if (!text || !ParseAddress(text->c_str(), address))
        return std::nullopt;
    return address;
}

std::string FindingLine(const ProbeFinding& f, bool remembered) {
    std::string line = FormatAddressText(f.address) + "  ";
    if (f.model == SUPPORTED_MODEL)
        line += std::string(ROBOT_NAME) + "  battery " +
                (f.battery ? std::to_string(*f.battery) + "%" : UNKNOWN_BATTERY);
    else
        line += "other model " + std::to_string(f.model);
    return remembered ? line + REMEMBERED_MARK : line;
}

Json FindingJson(const ProbeFinding& f, bool remembered) {
    const bool robot = f.model == SUPPORTED_MODEL;
    // The key stays in the object as null for other models and for unknown charge, so a reader of
    // the JSON finds the same five keys in each finding.
    Json battery = nullptr;
    if (robot && f.battery)
        battery = *f.battery;
    return {{"address", FormatAddressText(f.address)},
            {"model", f.model},
            {"vmb7", robot},
            {"battery", battery},
            {"remembered", remembered}};
}

// The networks to probe, checked; a usage error's status when they cannot be probed.
int ChooseNetworks(const ScanRequest& request, std::ostream& err, const ScanSurroundings& around,
                   std::vector<ScanNetwork>& networks) {
    // Needed on both paths: as the source of networks when none is named, and to accept a named
    // network that belongs to this machine.
    const std::vector<plat::InterfaceNetwork> own =
        around.interfaces ? around.interfaces() : std::vector<plat::InterfaceNetwork>();
    if (request.networks.empty()) {
        std::vector<std::string> notes;
        networks = InterfaceScanNetworks(own, notes);
        for (const std::string& note : notes)
            Say(err, note);
        if (networks.empty())
            return Usage(err, "no network to scan: no interface is up with an IPv4 address "
                              "other than loopback; name one, as in: roxu scan 192.168.1.0/24");
        return ROXU_EXIT_DONE;
    }
    // The first text that fails ends the command, even if earlier ones were good, so a typing
    // mistake cannot lead to a partial scan.
    for (const std::string& text : request.networks) {
        ScanNetwork network{};
        std::string why;
        if (!ParseScanNetwork(text, network, why))
            return Usage(err, why);
        if (!IsLocalNetwork(network, own))
            return Usage(err, text + ": not a local network (roxu scans loopback, the private "
                                     "and link-local ranges and this machine's own networks)");
        networks.push_back(network);
    }
    // Counted after the loop, over the whole list, so several networks that are small by
    // themselves still meet the limits together.
    const std::uint64_t count = CountScanAddresses(networks);
    // This bound comes before the softer one because --force does not lift it; in the other order
    // the user would be told to add a flag that cannot help.
    if (count > SCAN_MAX_FORCED_ADDRESSES)
        return Usage(err, std::to_string(count) + " addresses: too many to scan; at most " +
                              std::to_string(SCAN_MAX_FORCED_ADDRESSES) + " (a /16)");
    if (count > SCAN_MAX_ADDRESSES && !request.force)
        return Usage(err, std::to_string(count) + " addresses: more than " +
                              std::to_string(SCAN_MAX_ADDRESSES) + " want --force (up to " +
                              std::to_string(SCAN_MAX_FORCED_ADDRESSES) + ")");
    return ROXU_EXIT_DONE;
}

// "probed N of M" on one line of the terminal, redrawn as the count grows, cleared at the end.
class ProgressLine {
public:
    ProgressLine(std::ostream& err, bool shown) : m_err(err), m_shown(shown) {}
    // Covers a return or exception that skips the explicit Clear, so no half-drawn line stays on
    // the terminal.
    ~ProgressLine() { Clear(); }
    void Show(std::size_t probed, std::size_t total) {
        if (!m_shown)
            return;
        const std::string text = "scanning: " + std::to_string(probed) + " of " +
                                 std::to_string(total) + " addresses probed";
        // The carriage return goes back to the start of the same line, and spaces cover what a
        // longer earlier text left behind: after 45 characters, a text of 43 is followed by two
        // spaces.
        m_err << '\r' << text << std::string(m_width > text.size() ? m_width - text.size() : 0, ' ')
              << std::flush;
        m_width = text.size();
    }
    void Clear() {
        if (m_shown && m_width > 0)
            m_err << '\r' << std::string(m_width, ' ') << '\r' << std::flush;
        // With the width at zero a second Clear writes nothing, so the destructor may run after an
        // explicit call.
        m_width = 0;
    }

private:
    std::ostream& m_err;
    bool m_shown;
    // Length of the text now on the terminal; zero means there is nothing to wipe.
    std::size_t m_width = 0;
};

// The only write roxu makes to the panel's settings.
bool Store(const std::string& text, std::ostream& err, const ScanSurroundings& around) {
    // A missing store function counts as a failed write, so the caller reports it and does not
    // claim success.
    if (around.storeAddress && around.storeAddress(text))
        return true;
    Say(err, text + ": the panel's settings could not be written; nothing remembered");
    return false;
}

// Runs after the findings are written, so a failed write changes the exit status but not the
// output. The confirmation goes to err, which keeps out to findings alone, also with JSON.
int RememberFound(const ProbeFinding& robot, std::ostream& err, const ScanSurroundings& around) {
    const std::string text = FormatAddressText(robot.address);
    if (!Store(text, err, around))
        return ROXU_EXIT_NO_ANSWER;
    Say(err, "remembered " + text + ": the panel offers it at its next start");
    return ROXU_EXIT_DONE;
}

} // namespace

ScanSurroundings ScanSurroundingsOf(const RoxuSurroundings& a) {
    ScanSurroundings s;
    s.interfaces = a.localNetworks;
    s.rememberedAddress = a.rememberedAddress;
    s.storeAddress = a.storeAddress;
    s.catchInterrupt = a.catchInterrupt;
    s.interrupted = a.interrupted;
    // Asked once here and kept as a plain bool, unlike the other members, which stay callable;
    // without a function to ask, no progress line is drawn.
    s.errorIsTerminal = a.errorIsTerminal && a.errorIsTerminal();
    return s;
}

// Returns the exit status. Stages that fail return before anything is written to out, so a caller
// sees either the full list of findings or none.
int RunScan(const ScanRequest& request, ResultSink& out, std::ostream& err,
            const ScanSurroundings& around) {
    std::vector<ScanNetwork> networks;
    if (const int code = ChooseNetworks(request, err, around, networks); code != ROXU_EXIT_DONE)
        return code;
    const std::vector<IpAddress4> hosts = ScanHosts(networks);
    const std::optional<IpAddress4> remembered = Remembered(around);

    // Set up before the probe starts, so that an interrupt during it can be noticed through
    // watch.interrupted and end the scan in order.
    if (around.catchInterrupt)
        around.catchInterrupt();
    ProgressLine progress(err, around.errorIsTerminal);
    ProbeWatch watch;
    watch.interrupted = around.interrupted;
    // Holds progress by reference, which is sound because progress is declared earlier and
    // outlives both the watch and the call to ProbeHosts.
    watch.progress = [&progress](std::size_t probed, std::size_t total) {
        progress.Show(probed, total);
    };
    ProbeOutcome outcome = ProbeHosts(hosts, request.timeoutMs, watch);
    // The messages below go to the same stream, so the progress text has to be wiped first or they
    // would start in the middle of it.
    progress.Clear();
    // An interrupted scan drops what it had found so far: a partial list could be mistaken for the
    // whole network.
    if (outcome.interrupted) {
        Say(err, "scan stopped; every connection is closed");
        return ROXU_EXIT_INTERRUPTED;
    }
    if (!outcome.error.empty()) {
        Say(err, outcome.error);
        return ROXU_EXIT_NO_ROBOT;
    }
    // A warning and not a failure: the findings from the other hosts are still listed.
    if (outcome.notProbed > 0)
        Say(err, std::to_string(outcome.notProbed) +
                     " addresses were not probed: the system gave no socket for them");

    // Must come before the loop, which keeps pointers to the elements; sorting later would leave
    // those pointers at other findings.
    std::sort(outcome.found.begin(), outcome.found.end(), AddressBefore);
    std::vector<const ProbeFinding*> robots;
    Json list = Json::array();
    std::string lines;
    for (const ProbeFinding& f : outcome.found) {
        const bool mark = remembered && SameAddress(*remembered, f.address);
        if (f.model == SUPPORTED_MODEL)
            robots.push_back(&f);
        if (request.json)
            list.push_back(FindingJson(f, mark));
        else
            lines += FindingLine(f, mark) + "\n";
    }
    // JSON is written even when nothing was found, as an empty array, so a reader gets a valid
    // document; plain text writes nothing in that case.
    if (request.json)
        out.Write(list.dump() + "\n");
    else if (!lines.empty())
        out.Write(lines);

    // Other models do not count here: a scan that lists only those still ends with the status for
    // no robot.
    if (robots.empty()) {
        Say(err, "no " + std::string(ROBOT_NAME) + " answered on " + std::to_string(hosts.size()) +
                     " addresses");
        return ROXU_EXIT_NO_ROBOT;
    }
    if (!request.remember)
        return ROXU_EXIT_DONE;
    // With several robots there is no ground for choosing one, so the settings stay as they are;
    // the scan itself succeeded, hence the normal status.
    if (robots.size() > 1) {
        Say(err, std::to_string(robots.size()) + " robots found; nothing remembered: pick one "
                                                 "with roxu remember ADDRESS");
        return ROXU_EXIT_DONE;
    }
    return RememberFound(*robots.front(), err, around);
}

// Reading and storing are two paths chosen by whether an address is given; the first leaves the
// settings alone.
int RunRemember(const std::optional<std::string>& address, ResultSink& out, std::ostream& err,
                const ScanSurroundings& around) {
    if (!address) {
        if (const std::optional<IpAddress4> remembered = Remembered(around)) {
            out.Write(FormatAddressText(*remembered) + "\n");
            return ROXU_EXIT_DONE;
        }
        Say(err, "no address is remembered; the panel offers " +
                     FormatAddressText(DEFAULT_ADDRESS) + " at its next start");
        return ROXU_EXIT_NO_ROBOT;
    }
    IpAddress4 read{};
    int box = 0;
    // On failure box names the field at fault: a box of 2 makes the message speak of the third
    // number.
    if (!ReadDialogAddress(*address, read, box))
        return Usage(err, *address + ": the " + BOX_NAMES[box] + " number: " + BYTE_FIELD_PROMPT);
    // Stores the address formatted anew from its parsed bytes, not the user's own typing, so it
    // has the same form as one remembered by a scan.
    const std::string text = FormatAddressText(read);
    if (!Store(text, err, around))
        return ROXU_EXIT_NO_ANSWER;
    out.Write("remembered " + text + "\n");
    return ROXU_EXIT_DONE;
}
