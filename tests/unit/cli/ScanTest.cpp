// roxu scan and roxu remember against scripted hosts on a virtual clock: who is found, what is
// sent, how many sockets at once, how long it takes; the networks' rules; the address rules.
#include "cli/Roxu.h"
#include "cli/scan/FindRobots.h"
#include "link/RobotLink.h"
#include "robots/DialogAddress.h"
#include "robots/HostProber.h"
#include "robots/ScanNetwork.h"
#include "tests/support/AnsweringRobot.h"
#include "tests/support/ScriptedHosts.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <set>
#include <sstream>

using testing_support::ScriptedHosts;
using Kind = ScriptedHosts::Kind;

namespace {

constexpr const char* MODEL_QUERY = "PRINT:%d:RoxuType";
constexpr const char* BATTERY_QUERY = "PRINT:%d:Batt_Rest";
constexpr unsigned TIMEOUT_MS = 1000;

std::string Text(const IpAddress4& a) {
    return FormatAddressText(a);
}

IpAddress4 Address(const std::string& text) {
    ScanNetwork n{};
    std::string why;
    EXPECT_TRUE(ParseScanNetwork(text, n, why)) << why;
    return ScanHosts({n}).front();
}

std::vector<IpAddress4> Range(const std::string& prefix, int first, int last) {
    std::vector<IpAddress4> hosts;
    for (int i = first; i <= last; ++i)
        hosts.push_back(Address(prefix + std::to_string(i)));
    return hosts;
}

class Captured final : public ResultSink {
public:
    bool Write(const std::string& text) override {
        text_ += text;
        return true;
    }
    std::string text_;
};

// --- the probe ---------------------------------------------------------------------------

// One host of each kind on one network: exactly the model checks' answers come back, each
// host got the questions the check asks and nothing else, and every socket is closed.
TEST(HostProber, FindsWhatAnswersTheModelCheckAndSendsNothingElse) {
    ScriptedHosts net;
    struct Row {
        int last;
        ScriptedHosts::Host host;
        const char* found; // "" when the host must not be listed
        std::vector<std::string> received;
    };
    const std::vector<std::string> both = {MODEL_QUERY, BATTERY_QUERY};
    const std::vector<std::string> model = {MODEL_QUERY};
    const Row rows[] = {
        {5, {Kind::Robot, 7, 87}, "7 87", both},
        {6, {Kind::Robot, 7, 55, true, 3, 400}, "7 55", both}, // slow, still in time
        {7, {Kind::Robot, 7, 60, false}, "7 -", both},         // no battery answer
        {8, {Kind::Robot, 7, 20, true, 1, 600}, "7 -", both},  // the battery comes too late
        {9, {Kind::Robot, 3}, "3 -", model},
        {10, {Kind::Robot, 7, 70, true, 1, 1200}, "", model}, // the answer comes too late
        {11,
         {Kind::Robot, 7, 40, true, 1, 2, 1},
         "7 40",
         {MODEL_QUERY, MODEL_QUERY, BATTERY_QUERY}},
        {12, {Kind::Robot, 7, 33, true, 1, 2, 0, " (klemo)"}, "7 33", both},
        {30, {Kind::Garbage}, "", {MODEL_QUERY, MODEL_QUERY}},
        {31, {Kind::Silent}, "", model},
        {32, {Kind::Unreachable}, "", {}},
        {33, {Kind::Closes}, "", {}},
        {34, {Kind::Refuses}, "", {}},
    };
    for (const Row& row : rows)
        net.Add("127.0.42." + std::to_string(row.last), row.host);
    const std::uint64_t start = net.NowMs();
    const ProbeOutcome outcome = ProbeHosts(Range("127.0.42.", 1, 254), TIMEOUT_MS, {});

    std::set<std::string> found;
    for (const ProbeFinding& f : outcome.found)
        found.insert(Text(f.address) + " " + std::to_string(f.model) + " " +
                     (f.battery ? std::to_string(*f.battery) : "-"));
    std::set<std::string> expected;
    for (const Row& row : rows) {
        const std::string address = "127.0.42." + std::to_string(row.last);
        if (*row.found)
            expected.insert(address + " " + row.found);
        EXPECT_EQ(net.ReceivedBy(address), row.received) << address;
    }
    EXPECT_EQ(found, expected);
    for (const std::string& text : net.AllReceived())
        EXPECT_TRUE(text == MODEL_QUERY || text == BATTERY_QUERY) << text;
    EXPECT_FALSE(outcome.interrupted);
    EXPECT_EQ(outcome.notProbed, 0u);
    EXPECT_EQ(net.OpenSockets(), 0u);
    // All 254 wait side by side: the whole scan lasts one timeout, the silent host's.
    EXPECT_EQ(net.NowMs() - start, TIMEOUT_MS);
}

// A wrong echo is tried again after the link's pause, as the panel's check does, while the
// address's time lasts.
TEST(HostProber, AsksAgainAfterTheLinksPauseWithinTheTimeout) {
    for (unsigned timeout : {1000u, 400u}) {
        ScriptedHosts net;
        net.Add("127.0.42.5", {Kind::Robot, 7, 87, true, 1, 2, 1});
        const ProbeOutcome outcome = ProbeHosts(Range("127.0.42.", 5, 5), timeout, {});
        const auto& at = net.ReceivedAt("127.0.42.5");
        if (timeout == 1000u) {
            ASSERT_EQ(at.size(), 3u);
            EXPECT_EQ(at[1] - at[0], 2u + MODEL_CHECK_PAUSE_MS);
            EXPECT_EQ(outcome.found.size(), 1u);
        } else {
            EXPECT_EQ(at.size(), 1u);
            EXPECT_TRUE(outcome.found.empty());
        }
        EXPECT_EQ(net.OpenSockets(), 0u);
    }
}

// Many addresses that never answer: never more than 256 sockets at once, never more than 64 in
// one set, and the waiting is done in parallel: 1 000 addresses take four timeouts.
TEST(HostProber, KeepsToItsBoundsAndWaitsInParallel) {
    ScriptedHosts net;
    std::vector<IpAddress4> hosts;
    for (int i = 0; i < 1000; ++i) {
        hosts.push_back(
            Address("127.0." + std::to_string(42 + i / 250) + "." + std::to_string(i % 250 + 1)));
        net.Add(Text(hosts.back()), {Kind::Unreachable});
    }
    std::vector<std::size_t> counts;
    ProbeWatch watch;
    watch.progress = [&counts](std::size_t probed, std::size_t total) {
        EXPECT_EQ(total, 1000u);
        counts.push_back(probed);
    };
    const ProbeOutcome outcome = ProbeHosts(hosts, TIMEOUT_MS, watch);
    EXPECT_TRUE(outcome.found.empty());
    EXPECT_EQ(net.MostOpen(), PROBE_MAX_IN_FLIGHT);
    EXPECT_LE(net.LargestSet(), plat::SOCKET_SET_SIZE);
    EXPECT_EQ(net.Connects(), 1000u);
    EXPECT_EQ(net.OpenSockets(), 0u);
    EXPECT_EQ(net.NowMs(), 4 * TIMEOUT_MS);
    ASSERT_FALSE(counts.empty());
    EXPECT_TRUE(std::is_sorted(counts.begin(), counts.end()));
    EXPECT_EQ(counts.back(), 1000u);
}

// Ctrl-C: the probe stops within one wait, with every socket closed and no connect after it.
TEST(HostProber, StopsAtOnceWhenInterrupted) {
    ScriptedHosts net;
    for (int i = 1; i <= 254; ++i)
        net.Add("127.0.42." + std::to_string(i), {Kind::Silent});
    ProbeWatch watch;
    std::uint64_t askedAt = 0;
    watch.interrupted = [&] {
        if (askedAt == 0 && net.NowMs() >= 300)
            askedAt = net.NowMs();
        return askedAt != 0;
    };
    const ProbeOutcome outcome = ProbeHosts(Range("127.0.42.", 1, 254), TIMEOUT_MS, watch);
    EXPECT_TRUE(outcome.interrupted);
    EXPECT_EQ(net.OpenSockets(), 0u);
    EXPECT_EQ(net.NowMs(), askedAt);
    EXPECT_LT(askedAt, 300u + 50u);
}

// Out of descriptors: the probe waits for its own sockets to close and then goes on; with
// none of its own open, the address is counted as not probed.
TEST(HostProber, WaitsForSocketsWhenTheSystemHasNoMore) {
    ScriptedHosts net;
    net.socketLimit = 10;
    net.Add("127.0.42.200", {Kind::Robot, 7, 50});
    const ProbeOutcome outcome = ProbeHosts(Range("127.0.42.", 1, 254), TIMEOUT_MS, {});
    EXPECT_EQ(outcome.notProbed, 0u);
    ASSERT_EQ(outcome.found.size(), 1u);
    EXPECT_EQ(Text(outcome.found[0].address), "127.0.42.200");
    EXPECT_LE(net.MostOpen(), 10u);

    ScriptedHosts none;
    none.socketLimit = 0;
    EXPECT_EQ(ProbeHosts(Range("127.0.42.", 1, 3), TIMEOUT_MS, {}).notProbed, 3u);
}

// --- networks ----------------------------------------------------------------------------

TEST(ScanNetwork, ReadsNetworksStrictly) {
    struct Case {
        const char* text;
        const char* network; // nullptr: refused
        std::size_t hosts;
    };
    const Case cases[] = {
        {"192.168.1.0/24", "192.168.1.0/24", 254},
        {"192.168.1.77/24", "192.168.1.0/24", 254}, // host bits cleared
        {"10.0.0.0/22", "10.0.0.0/22", 1022},
        {"10.0.0.8/30", "10.0.0.8/30", 2},
        {"10.0.0.8/31", "10.0.0.8/31", 2},
        {"10.0.0.8/32", "10.0.0.8/32", 1},
        {"10.0.0.8", "10.0.0.8/32", 1},
        {"10.0.0.0/33", nullptr, 0},
        {"10.0.0.0/", nullptr, 0},
        {"10.0.0.0/-1", nullptr, 0},
        {"10.0.0.0/+8", nullptr, 0},
        {"10.0.0.0/024", nullptr, 0},
        {"10.0.0/24", nullptr, 0},
        {"10.0.0.256/24", nullptr, 0},
        {" 10.0.0.0/24", nullptr, 0},
        {"10.0.0.0/24 ", nullptr, 0},
    };
    for (const Case& c : cases) {
        ScanNetwork n{};
        std::string why;
        const bool ok = ParseScanNetwork(c.text, n, why);
        EXPECT_EQ(ok, c.network != nullptr) << c.text;
        if (!ok) {
            EXPECT_NE(why.find(c.text), std::string::npos) << why;
            continue;
        }
        EXPECT_EQ(FormatScanNetwork(n), c.network);
        EXPECT_EQ(ScanHosts({n}).size(), c.hosts) << c.text;
    }
}

TEST(ScanNetwork, SkipsTheEdgesAndCountsOverlapsOnce) {
    ScanNetwork a{}, b{}, c{};
    std::string why;
    ASSERT_TRUE(ParseScanNetwork("127.0.42.0/24", a, why));
    ASSERT_TRUE(ParseScanNetwork("127.0.42.128/25", b, why));
    ASSERT_TRUE(ParseScanNetwork("127.0.40.0/23", c, why));
    const std::vector<IpAddress4> hosts = ScanHosts({b, a, c, a});
    ASSERT_EQ(hosts.size(), 254u + 510u);
    EXPECT_EQ(Text(hosts.front()), "127.0.40.1");
    EXPECT_EQ(Text(hosts[509]), "127.0.41.254");
    EXPECT_EQ(Text(hosts[510]), "127.0.42.1");
    EXPECT_EQ(Text(hosts.back()), "127.0.42.254");
    EXPECT_EQ(CountScanAddresses({b, a, c, a}), 256u + 512u);
}

plat::InterfaceNetwork Interface(const char* name, IpAddress4 a, IpAddress4 m) {
    plat::InterfaceNetwork n{};
    n.name = name;
    std::copy(a.bytes, a.bytes + 4, n.address);
    std::copy(m.bytes, m.bytes + 4, n.mask);
    return n;
}

TEST(ScanNetwork, TakesTheInterfacesNetworksNarrowedToA24) {
    const std::vector<plat::InterfaceNetwork> own = {
        Interface("eth0", {{192, 168, 1, 23}}, {{255, 255, 255, 0}}),
        Interface("wlan0", {{10, 1, 2, 3}}, {{255, 0, 0, 0}}),
        Interface("eth1", {{192, 168, 1, 99}}, {{255, 255, 255, 0}}), // the same network again
        Interface("tun0", {{172, 16, 5, 1}}, {{255, 255, 255, 252}}),
    };
    std::vector<std::string> notes;
    std::vector<std::string> networks;
    for (const ScanNetwork& n : InterfaceScanNetworks(own, notes))
        networks.push_back(FormatScanNetwork(n));
    EXPECT_EQ(networks,
              (std::vector<std::string>{"192.168.1.0/24", "10.1.2.0/24", "172.16.5.0/30"}));
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0], "wlan0: 10.0.0.0/8 is larger than a /24; scanning 10.1.2.0/24 around "
                        "10.1.2.3");
}

TEST(ScanNetwork, ScansOnlyLocalNetworks) {
    const std::vector<plat::InterfaceNetwork> own = {
        Interface("eth0", {{203, 0, 113, 40}}, {{255, 255, 255, 0}})};
    struct Case {
        const char* text;
        bool local;
    };
    const Case cases[] = {
        {"127.0.0.0/8", true},     {"127.0.42.0/24", true},  {"10.9.8.0/24", true},
        {"172.31.0.0/16", true},   {"172.32.0.0/24", false}, {"192.168.200.0/24", true},
        {"169.254.3.0/24", true},  {"203.0.113.0/24", true}, {"203.0.113.64/26", true},
        {"203.0.114.0/24", false}, {"8.8.8.0/24", false},    {"0.0.0.0/0", false},
        {"224.0.0.0/24", false}};
    for (const Case& c : cases) {
        ScanNetwork n{};
        std::string why;
        ASSERT_TRUE(ParseScanNetwork(c.text, n, why));
        EXPECT_EQ(IsLocalNetwork(n, own), c.local) << c.text;
    }
}

// --- the address dialog's rules ----------------------------------------------------------

TEST(DialogAddress, ChecksEachBoxAsTheDialogDoes) {
    struct Case {
        const char* text;
        const char* address; // nullptr: refused
        int field;
    };
    const Case cases[] = {{"192.168.0.7", "192.168.0.7", 0},
                          {" 7 .\t8.+9.007", "7.8.9.7", 0},
                          {"0.0.0.0", "0.0.0.0", 0},
                          {"256.1.1.1", nullptr, 0},
                          {"1.-1.1.1", nullptr, 1},
                          {"1.1.1a.1", nullptr, 2},
                          {"1.1.1", nullptr, 3},
                          {"1.1.1.1.5", nullptr, 3},
                          {"1..1.1", nullptr, 1},
                          {"", nullptr, 0},
                          {"1.2.3.999999999999", nullptr, 3}};
    for (const Case& c : cases) {
        IpAddress4 a{{1, 2, 3, 4}};
        int field = -1;
        const bool ok = ReadDialogAddress(c.text, a, field);
        EXPECT_EQ(ok, c.address != nullptr) << c.text;
        if (ok) {
            EXPECT_EQ(Text(a), c.address);
        } else {
            EXPECT_EQ(field, c.field) << c.text;
            EXPECT_EQ(Text(a), "1.2.3.4") << "left untouched";
        }
    }
}

// --- the commands ------------------------------------------------------------------------

struct Surroundings {
    std::optional<std::string> remembered;
    std::vector<std::string> stored;
    bool storeFails = false;
    std::vector<plat::InterfaceNetwork> interfaces;

    ScanSurroundings Get() {
        ScanSurroundings s;
        s.interfaces = [this] { return interfaces; };
        s.rememberedAddress = [this] { return remembered; };
        s.storeAddress = [this](const std::string& text) {
            if (storeFails)
                return false;
            stored.push_back(text);
            remembered = text;
            return true;
        };
        return s;
    }
};

struct ScanRun {
    int code;
    std::string out;
    std::string err;
};

ScanRun Scan(const ScanRequest& request, Surroundings& around) {
    Captured out;
    std::ostringstream err;
    const int code = RunScan(request, out, err, around.Get());
    return {code, out.text_, err.str()};
}

TEST(ScanCommand, ListsByAddressMarksTheRememberedOneAndEndsByWhatItFound) {
    ScriptedHosts net;
    net.Add("127.0.42.200", {Kind::Robot, 7, 41, true, 1, 30});
    net.Add("127.0.42.5", {Kind::Robot, 7, 87, true, 1, 90});
    net.Add("127.0.42.9", {Kind::Robot, 3});
    net.Add("127.0.42.6", {Kind::Robot, 7, 0, false});
    Surroundings around;
    around.remembered = "127.0.42.200, the kitchen";
    ScanRequest request;
    request.networks = {"127.0.42.0/24"};
    const ScanRun run = Scan(request, around);
    EXPECT_EQ(run.code, ROXU_EXIT_DONE) << run.err;
    EXPECT_EQ(run.out, "127.0.42.5  ROXU VMB-7  battery 87%\n"
                       "127.0.42.6  ROXU VMB-7  battery ?\n"
                       "127.0.42.9  other model 3\n"
                       "127.0.42.200  ROXU VMB-7  battery 41%  (remembered)\n");
    EXPECT_TRUE(around.stored.empty());

    request.json = true;
    const ScanRun json = Scan(request, around);
    const nlohmann::json list = nlohmann::json::parse(json.out);
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[0], nlohmann::json::parse(R"({"address":"127.0.42.5","model":7,"vmb7":true,
        "battery":87,"remembered":false})"));
    EXPECT_TRUE(list[1]["battery"].is_null());
    EXPECT_EQ(list[2], nlohmann::json::parse(R"({"address":"127.0.42.9","model":3,"vmb7":false,
        "battery":null,"remembered":false})"));
    EXPECT_TRUE(list[3]["remembered"].get<bool>());

    // Only another model there: listed, and no VMB-7 found.
    request.json = false;
    request.networks = {"127.0.42.9/32"};
    const ScanRun other = Scan(request, around);
    EXPECT_EQ(other.code, ROXU_EXIT_NO_ROBOT);
    EXPECT_EQ(other.out, "127.0.42.9  other model 3\n");
    EXPECT_NE(other.err.find("no ROXU VMB-7 answered on 1 addresses"), std::string::npos);
}

TEST(ScanCommand, RemembersOnlyTheOneRobotFound) {
    ScriptedHosts net;
    net.Add("127.0.42.5", {Kind::Robot});
    net.Add("127.0.42.9", {Kind::Robot, 3});
    net.Add("127.0.43.5", {Kind::Robot});
    ScanRequest request;
    request.remember = true;

    Surroundings one;
    request.networks = {"127.0.42.0/24"};
    ScanRun run = Scan(request, one);
    EXPECT_EQ(run.code, ROXU_EXIT_DONE);
    EXPECT_EQ(one.stored, std::vector<std::string>{"127.0.42.5"});
    EXPECT_NE(run.err.find("remembered 127.0.42.5"), std::string::npos) << run.err;

    Surroundings two;
    two.remembered = "10.0.1.7";
    request.networks = {"127.0.42.0/24", "127.0.43.0/24"};
    run = Scan(request, two);
    EXPECT_EQ(run.code, ROXU_EXIT_DONE);
    EXPECT_TRUE(two.stored.empty());
    EXPECT_NE(run.err.find("2 robots found; nothing remembered: pick one with roxu remember"),
              std::string::npos)
        << run.err;

    Surroundings none;
    request.networks = {"127.0.44.0/24"};
    run = Scan(request, none);
    EXPECT_EQ(run.code, ROXU_EXIT_NO_ROBOT);
    EXPECT_TRUE(none.stored.empty());

    Surroundings failing;
    failing.storeFails = true;
    request.networks = {"127.0.42.0/24"};
    run = Scan(request, failing);
    EXPECT_EQ(run.code, ROXU_EXIT_NO_ANSWER);
    EXPECT_NE(run.err.find("could not be written"), std::string::npos);
}

// Refused before a single connect: what is not a network, not local, or too large.
TEST(ScanCommand, RefusesNetworksBeforeProbing) {
    ScriptedHosts net;
    struct Case {
        std::vector<std::string> networks;
        bool force;
        const char* message;
    };
    const Case cases[] = {
        {{"127.0.0.0/16"}, false, "65536 addresses: more than 1024 want --force (up to 65536)"},
        {{"127.0.0.0/21"}, false, "2048 addresses: more than 1024 want --force"},
        {{"127.0.0.0/15"}, true, "131072 addresses: too many to scan; at most 65536"},
        {{"127.0.0.0/8"}, true, "too many to scan"},
        {{"127.0.0.0/23", "127.0.2.0/23", "127.0.4.0/24"}, false, "1280 addresses: more than 1024"},
        {{"8.8.8.0/24"}, true, "8.8.8.0/24: not a local network"},
        {{"127.0.0.0/24", "nonsense"}, false, "nonsense: not a network of the form A.B.C.D/BITS"},
        {{}, false, "no network to scan: no interface is up"},
    };
    for (const Case& c : cases) {
        Surroundings around;
        ScanRequest request;
        request.networks = c.networks;
        request.force = c.force;
        const ScanRun run = Scan(request, around);
        EXPECT_EQ(run.code, ROXU_EXIT_USAGE) << c.message;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_TRUE(run.out.empty());
    }
    EXPECT_EQ(net.Connects(), 0u);

    // Within the limits, --force lets a /16 be scanned.
    Surroundings around;
    ScanRequest request;
    request.networks = {"127.1.0.0/16"};
    request.force = true;
    request.timeoutMs = 100;
    EXPECT_EQ(Scan(request, around).code, ROXU_EXIT_NO_ROBOT);
    EXPECT_EQ(net.Connects(), 65534u);
}

TEST(ScanCommand, ScansTheInterfacesNetworksWhenNoneIsNamed) {
    ScriptedHosts net;
    net.Add("192.168.7.20", {Kind::Robot, 7, 64});
    Surroundings around;
    around.interfaces = {Interface("wlan0", {{192, 168, 7, 2}}, {{255, 255, 0, 0}})};
    const ScanRun run = Scan({}, around);
    EXPECT_EQ(run.code, ROXU_EXIT_DONE);
    EXPECT_EQ(run.out, "192.168.7.20  ROXU VMB-7  battery 64%\n");
    EXPECT_NE(run.err.find("wlan0: 192.168.0.0/16 is larger than a /24; scanning 192.168.7.0/24"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(net.Connects(), 254u);
}

TEST(ScanCommand, ShowsProgressOnlyOnATerminalAndClearsIt) {
    ScriptedHosts net;
    net.Add("127.0.42.5", {Kind::Robot});
    for (bool terminal : {false, true}) {
        Surroundings around;
        ScanSurroundings s = around.Get();
        s.errorIsTerminal = terminal;
        Captured out;
        std::ostringstream err;
        ScanRequest request;
        request.networks = {"127.0.42.0/24"};
        EXPECT_EQ(RunScan(request, out, err, s), ROXU_EXIT_DONE);
        const std::string text = err.str();
        EXPECT_EQ(text.find("scanning: 254 of 254 addresses probed") != std::string::npos, terminal)
            << text;
        if (terminal) {
            EXPECT_EQ(text.back(), '\r') << "the line is cleared at the end";
        }
        EXPECT_EQ(out.text_, "127.0.42.5  ROXU VMB-7  battery 87%\n");
    }
}

TEST(RememberCommand, PrintsChecksAndStores) {
    Surroundings around;
    Captured out;
    std::ostringstream err;
    EXPECT_EQ(RunRemember(std::nullopt, out, err, around.Get()), ROXU_EXIT_NO_ROBOT);
    EXPECT_EQ(err.str(), "roxu: no address is remembered; the panel offers 10.0.1.100 at its "
                         "next start\n");

    struct Case {
        const char* text;
        const char* stored; // nullptr: refused with the dialog's message
        const char* box;
    };
    const Case cases[] = {{"127.0.42.5", "127.0.42.5", ""},  {" 10 .0.+1.007", "10.0.1.7", ""},
                          {"10.0.1.256", nullptr, "fourth"}, {"10.-1.1.1", nullptr, "second"},
                          {"10.0.1", nullptr, "fourth"},     {"robot", nullptr, "first"}};
    for (const Case& c : cases) {
        Surroundings s;
        s.remembered = "192.168.0.7";
        Captured o;
        std::ostringstream e;
        const int code = RunRemember(std::string(c.text), o, e, s.Get());
        if (c.stored) {
            EXPECT_EQ(code, ROXU_EXIT_DONE) << c.text;
            EXPECT_EQ(s.stored, std::vector<std::string>{c.stored});
            EXPECT_EQ(o.text_, std::string("remembered ") + c.stored + "\n");
        } else {
            EXPECT_EQ(code, ROXU_EXIT_USAGE) << c.text;
            EXPECT_TRUE(s.stored.empty());
            EXPECT_EQ(e.str(), std::string("roxu: ") + c.text + ": the " + c.box +
                                   " number: Please enter an integer between 0 and 255.\n");
        }
    }

    // What is printed is what the panel will offer, read as the panel reads it.
    around.remembered = "300.1.2.3 and more";
    Captured shown;
    EXPECT_EQ(RunRemember(std::nullopt, shown, err, around.Get()), ROXU_EXIT_DONE);
    EXPECT_EQ(shown.text_, "44.1.2.3\n");
}

} // namespace

// roxu as a whole: only remember and scan --remember ever store the panel's address.
TEST(RoxuSettings, OnlyRememberAndScanWriteThePanelsAddress) {
    std::vector<std::string> stored;
    RoxuSurroundings around;
    around.rememberedAddress = [] { return std::optional<std::string>("127.0.42.5"); };
    around.storeAddress = [&stored](const std::string& text) {
        stored.push_back(text);
        return true;
    };
    auto roxu = [&around](const std::vector<std::string>& args) {
        Captured out;
        std::ostringstream err;
        return RunRoxu(args, out, err, around);
    };
    {
        testing_support::AnsweringRobot robot({{"RoxuType", "7"}, {"Batt_Rest", "80"}});
        for (const auto& args :
             std::vector<std::vector<std::string>>{{"status"},
                                                   {"send", "stand"},
                                                   {"play", "L_PHUMAN.M_GREET.S_HI.stand"},
                                                   {"query", "Batt_Rest"},
                                                   {"raw", "SET:LED:ON"},
                                                   {"actions", "SIT"},
                                                   {"postures"},
                                                   {"remember"},
                                                   {"remember", "1.2.3.256"},
                                                   {"scan", "127.0.0.0/16"}}) {
            roxu(args);
            EXPECT_TRUE(stored.empty()) << args.front();
        }
        EXPECT_FALSE(robot.Sent().empty()); // the online commands did run
    }
    EXPECT_EQ(roxu({"remember", "127.0.42.9"}), ROXU_EXIT_DONE);
    EXPECT_EQ(stored, std::vector<std::string>{"127.0.42.9"});
    ScriptedHosts net;
    net.Add("127.0.42.5", {Kind::Robot});
    EXPECT_EQ(roxu({"scan", "127.0.42.0/24", "--remember"}), ROXU_EXIT_DONE);
    EXPECT_EQ(stored, (std::vector<std::string>{"127.0.42.9", "127.0.42.5"}));
}
