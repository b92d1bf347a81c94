// Finding robots against scripted hosts on a virtual clock: who is found, what is sent, how
// many sockets at once, how long it takes; the networks' rules; the address dialog's rules.
#include "robots/FindRobots.h"
#include "link/AddressText.h"
#include "link/RobotLink.h"
#include "robots/DialogAddress.h"
#include "robots/HostProber.h"
#include "robots/ScanNetwork.h"
#include "tests/support/ScriptedHosts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

using testing_support::Interface;
using testing_support::ScriptedHosts;
using Kind = ScriptedHosts::Kind;

namespace {

// Runs the probe, the choice of networks and the address dialog's reading without a real network
// or real waiting. ScriptedHosts plays the hosts, keeps the clock and records connects, open
// sockets and the questions received, so the tests can demand exact times and counts. Texts become
// networks through ParseScanNetwork, ScanHosts turns networks into addresses, ProbeHosts questions
// those, and FindRobots joins these steps for several networks. The probe reports on its way
// through the callbacks of a ProbeWatch and at the end through its outcome.
constexpr const char* MODEL_QUERY = "PRINT:%d:RoxuType";
// The %d is part of the text sent, not a format to fill in: both strings are compared as they
// stand with what the hosts received.
constexpr const char* BATTERY_QUERY = "PRINT:%d:Batt_Rest";
constexpr unsigned TIMEOUT_MS = 1000;

ScanNetwork Network(const std::string& text) {
    ScanNetwork n{};
    std::string why;
    EXPECT_TRUE(ParseScanNetwork(text, n, why)) << why;
    return n;
}

// A text without a prefix length is read as a /32, whose single host is the address itself.
IpAddress4 Address(const std::string& text) {
    return ScanHosts({Network(text)}).front();
}

std::vector<IpAddress4> Range(const std::string& prefix, int first, int last) {
    std::vector<IpAddress4> hosts;
    for (int i = first; i <= last; ++i)
        hosts.push_back(Address(prefix + std::to_string(i)));
    return hosts;
}

// --- the probe ---------------------------------------------------------------------------

// One host of each kind on one network: exactly the model checks' answers come back, each
// host got the questions the check asks and nothing else, and every socket is closed.
TEST(HostProber, FindsWhatAnswersTheModelCheckAndSendsNothingElse) {
    // ProbeHosts is not handed this object, so it must be set up before the call for the probe to
    // meet its hosts.
    ScriptedHosts net;
    // One scripted host by its last number, the "model battery" text it should be listed with ("-"
    // for no battery), and the exact questions it should get, in order.
    struct Row {
        int last;
        ScriptedHosts::Host host;
        const char* found; // "" when the host must not be listed
        std::vector<std::string> received;
    };
    const std::vector<std::string> both = {MODEL_QUERY, BATTERY_QUERY};
    const std::vector<std::string> model = {MODEL_QUERY};
    // Both answers share one timeout. A delay of 400 ms per answer ends at 800 and is in time; 600
    // gives the model at 600 but the battery only at 1200, so the robot is listed without it. Only
    // a host that answered as model 7 is asked for its battery.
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
    // The range also covers addresses without a row, and none of those may turn up among the
    // findings.
    const ProbeOutcome outcome = ProbeHosts(Range("127.0.42.", 1, 254), TIMEOUT_MS, {});

    // Sets, because the order in which probes end does not matter here.
    std::set<std::string> found;
    for (const ProbeFinding& f : outcome.found)
        found.insert(AddressText(f.address) + " " + std::to_string(f.model) + " " +
                     (f.battery ? std::to_string(*f.battery) : "-"));
    std::set<std::string> expected;
    for (const Row& row : rows) {
        const std::string address = "127.0.42." + std::to_string(row.last);
        if (*row.found)
            expected.insert(address + " " + row.found);
        // Checked for unlisted hosts too: a wrong answer leads to a second question, a silent host
        // gets just one.
        EXPECT_EQ(net.ReceivedBy(address), row.received) << address;
    }
    EXPECT_EQ(found, expected);
    // Looks at the whole record, so a stray text sent to an address without a row is noticed as
    // well.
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
    // The pause before the second question fits into 1000 ms but not into 400, so the shorter
    // timeout gives up after one question and lists nothing.
    for (unsigned timeout : {1000u, 400u}) {
        ScriptedHosts net;
        net.Add("127.0.42.5", {Kind::Robot, 7, 87, true, 1, 2, 1});
        const ProbeOutcome outcome = ProbeHosts(Range("127.0.42.", 5, 5), timeout, {});
        const auto& at = net.ReceivedAt("127.0.42.5");
        if (timeout == 1000u) {
            // The model asked twice and the battery once. It has to be an ASSERT, since the next
            // check indexes the list.
            ASSERT_EQ(at.size(), 3u);
            // The 2 is the delay scripted for this host's answers, so the pause runs from the
            // wrong answer and not from the question.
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
        net.Add(AddressText(hosts.back()), {Kind::Unreachable});
    }
    std::vector<std::size_t> counts;
    ProbeWatch watch;
    watch.progress = [&counts](std::size_t probed, std::size_t total) {
        EXPECT_EQ(total, 1000u);
        counts.push_back(probed);
    };
    const ProbeOutcome outcome = ProbeHosts(hosts, TIMEOUT_MS, watch);
    EXPECT_TRUE(outcome.found.empty());
    // Equal and not just below: the probe must use its full allowance, or the time checked further
    // down could not be met.
    EXPECT_EQ(net.MostOpen(), PROBE_MAX_IN_FLIGHT);
    EXPECT_LE(net.LargestSet(), plat::SOCKET_SET_SIZE);
    // One connect for each address: an unreachable host is not tried again.
    EXPECT_EQ(net.Connects(), 1000u);
    EXPECT_EQ(net.OpenSockets(), 0u);
    // 1000 addresses at 256 a time make rounds of 256, 256, 256 and 232, each lasting one timeout:
    // 4000 ms.
    EXPECT_EQ(net.NowMs(), 4 * TIMEOUT_MS);
    ASSERT_FALSE(counts.empty());
    // Progress may repeat a number but not go back, and its last report must reach the total.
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
    // Turns true at the first call from 300 ms on and stays true. Zero can mark "not yet" because
    // no time before 300 is stored.
    watch.interrupted = [&] {
        if (askedAt == 0 && net.NowMs() >= 300)
            askedAt = net.NowMs();
        return askedAt != 0;
    };
    const ProbeOutcome outcome = ProbeHosts(Range("127.0.42.", 1, 254), TIMEOUT_MS, watch);
    EXPECT_TRUE(outcome.interrupted);
    EXPECT_EQ(net.OpenSockets(), 0u);
    // The clock has not moved since the callback first said yes, so no further wait was begun.
    EXPECT_EQ(net.NowMs(), askedAt);
    // Also limits how long the probe may wait between two looks at the callback: less than 50 ms
    // past the 300.
    EXPECT_LT(askedAt, 300u + 50u);
}

// Out of descriptors: the probe waits for its own sockets to close and then goes on; with
// none of its own open, the address is counted as not probed.
TEST(HostProber, WaitsForSocketsWhenTheSystemHasNoMore) {
    ScriptedHosts net;
    net.socketLimit = 10;
    // Far beyond the first ten addresses, so it is found only if the probe carries on after its
    // sockets have closed.
    net.Add("127.0.42.200", {Kind::Robot, 7, 50});
    const ProbeOutcome outcome = ProbeHosts(Range("127.0.42.", 1, 254), TIMEOUT_MS, {});
    EXPECT_EQ(outcome.notProbed, 0u);
    ASSERT_EQ(outcome.found.size(), 1u);
    EXPECT_EQ(AddressText(outcome.found[0].address), "127.0.42.200");
    EXPECT_LE(net.MostOpen(), 10u);

    ScriptedHosts none;
    // With no socket ever to be had there is nothing to wait for: the call must return and count
    // all three addresses.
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
    // Up to /30 the network and broadcast addresses are left out: a /22 has 1024 - 2 = 1022 hosts.
    // A /31 keeps both of its addresses and a /32 its one. Signs, leading zeros in the prefix
    // length and surrounding spaces are refused.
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
            // The reason must quote the refused text, so that one bad network among several can be
            // recognised.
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
    // Given out of order, with one network inside another and one repeated; the result is still
    // sorted and free of repeats.
    const std::vector<IpAddress4> hosts = ScanHosts({b, a, c, a});
    ASSERT_EQ(hosts.size(), 254u + 510u);
    EXPECT_EQ(AddressText(hosts.front()), "127.0.40.1");
    EXPECT_EQ(AddressText(hosts[509]), "127.0.41.254");
    EXPECT_EQ(AddressText(hosts[510]), "127.0.42.1");
    EXPECT_EQ(AddressText(hosts.back()), "127.0.42.254");
    // Unlike ScanHosts this counts the edges too, 768 against 764, but overlaps and repeats still
    // count once.
    EXPECT_EQ(CountScanAddresses({b, a, c, a}), 256u + 512u);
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
    // The order is that of the interfaces, not of the addresses. The /30 is already smaller than a
    // /24 and stays as it is, and eth1 adds nothing new.
    EXPECT_EQ(networks,
              (std::vector<std::string>{"192.168.1.0/24", "10.1.2.0/24", "172.16.5.0/30"}));
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0], "wlan0: 10.0.0.0/8 is larger than a /24; scanning 10.1.2.0/24 around "
                        "10.1.2.3");
}

TEST(ScanNetwork, ScansOnlyLocalNetworks) {
    // This network is in none of the private ranges, so it counts as local only because an
    // interface is on it.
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

// The one choice of networks behind roxu scan and the module's scan: the first problem stops
// it, and only a choice without one has networks.
TEST(ScanNetwork, ChoosesWhatTheScanProbes) {
    const std::vector<plat::InterfaceNetwork> own = {
        Interface("wlan0", {{10, 1, 2, 3}}, {{255, 0, 0, 0}})};
    using P = ScanChoiceProblem;
    // A count of 0 means that the count is not checked for that case.
    struct Case {
        std::vector<std::string> named;
        bool force;
        P problem;
        std::string why;
        std::uint64_t count;
        std::vector<std::string> networks;
    };
    // The third and fourth cases hold the same two bad networks in opposite order, and the first
    // in the list decides the problem. A /21 (2048 addresses) passes only with force. 65792 are
    // too many even with it, and 131072 without force give TooMany, not WantsForce.
    const Case cases[] = {
        {{}, false, P::None, "", 0, {"10.1.2.0/24"}},
        {{"127.0.0.0/24", "10.9.8.7"}, false, P::None, "", 0, {"127.0.0.0/24", "10.9.8.7/32"}},
        {{"127.0.0.0/24", "127.0.0.0/33", "8.8.8.0/24"}, false, P::Unreadable, "", 0, {}},
        {{"127.0.0.0/24", "8.8.8.0/24", "127.0.0.0/33"}, false, P::NotLocal, "8.8.8.0/24", 0, {}},
        {{"127.0.0.0/21"}, false, P::WantsForce, "", 2048, {}},
        {{"127.0.0.0/21"}, true, P::None, "", 2048, {"127.0.0.0/21"}},
        {{"127.0.0.0/16", "127.1.0.0/24"}, true, P::TooMany, "", 65536 + 256, {}},
        {{"127.0.0.0/15"}, false, P::TooMany, "", 131072, {}},
    };
    for (const Case& c : cases) {
        const ScanChoice choice = ChooseScanNetworks(c.named, own, c.force);
        const std::string name = c.named.empty() ? "(none)" : c.named.back();
        EXPECT_EQ(choice.problem, c.problem) << name;
        // For an unreadable network only the presence of a reason is asked, as its wording belongs
        // to the parser.
        if (c.problem == P::Unreadable) {
            EXPECT_FALSE(choice.why.empty()) << name;
        } else {
            EXPECT_EQ(choice.why, c.why) << name;
        }
        if (c.count) {
            EXPECT_EQ(choice.count, c.count) << name;
        }
        if (c.problem == P::None) {
            std::vector<std::string> networks;
            for (const ScanNetwork& n : choice.networks)
                networks.push_back(FormatScanNetwork(n));
            EXPECT_EQ(networks, c.networks) << name;
        }
    }
    // The interface's network was narrowed, and the choice says so; no interface, no choice.
    EXPECT_EQ(ChooseScanNetworks({}, own, false).notes.size(), 1u);
    EXPECT_EQ(ChooseScanNetworks({}, {}, false).problem, P::NoInterface);
}

// --- the address dialog's rules ----------------------------------------------------------

TEST(DialogAddress, ChecksEachBoxAsTheDialogDoes) {
    struct Case {
        const char* text;
        const char* address; // nullptr: refused
        int field;
    };
    // Looser than ParseScanNetwork: spaces, a tab, a plus sign and leading zeros are accepted
    // within a box. The field is the first bad box counted from 0, so "1.1.1" fails at 3, the
    // missing fourth, and so does a surplus fifth part.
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
        // Starts from a recognisable address, so that a refusal which still wrote part of its
        // result would show.
        IpAddress4 a{{1, 2, 3, 4}};
        int field = -1;
        const bool ok = ReadDialogAddress(c.text, a, field);
        EXPECT_EQ(ok, c.address != nullptr) << c.text;
        if (ok) {
            EXPECT_EQ(AddressText(a), c.address);
        } else {
            EXPECT_EQ(field, c.field) << c.text;
            EXPECT_EQ(AddressText(a), "1.2.3.4") << "left untouched";
        }
    }
}

// --- finding robots ----------------------------------------------------------------------

// Over several networks: each host probed once, every answer of the model check heard as its
// probe ends (the quick before the slow) and given back in address order, other models too.
TEST(FindRobots, ProbesEveryHostOfTheNetworksAndListsWhatAnsweredByAddress) {
    ScriptedHosts net;
    net.Add("127.0.43.9", {Kind::Robot, 7, 41, true, 1, 300});
    net.Add("127.0.42.200", {Kind::Robot, 3});
    net.Add("127.0.42.5", {Kind::Robot, 7, 87, true, 1, 100});
    net.Add("127.0.42.6", {Kind::Silent});
    std::vector<std::string> heard;
    std::size_t lastProbed = 0, lastTotal = 0;
    ProbeWatch watch;
    watch.found = [&heard](const ProbeFinding& f) { heard.push_back(AddressText(f.address)); };
    watch.progress = [&](std::size_t probed, std::size_t total) {
        lastProbed = probed;
        lastTotal = total;
    };
    // The networks are given out of address order, and the last lies within the second, so 508
    // addresses are probed and not 509.
    const FindOutcome outcome =
        FindRobots({Network("127.0.43.0/24"), Network("127.0.42.0/24"), Network("127.0.42.5")},
                   TIMEOUT_MS, watch);
    EXPECT_EQ(outcome.addresses, 2u * 254);
    EXPECT_EQ(net.Connects(), 2u * 254);
    EXPECT_EQ(lastProbed, 2u * 254);
    EXPECT_EQ(lastTotal, 2u * 254);
    EXPECT_EQ(heard, (std::vector<std::string>{"127.0.42.200", "127.0.42.5", "127.0.43.9"}));
    std::vector<std::string> found;
    for (const ProbeFinding& f : outcome.found)
        found.push_back(AddressText(f.address) + " " + std::to_string(f.model) + " " +
                        (f.battery ? std::to_string(*f.battery) : "-"));
    EXPECT_EQ(found,
              (std::vector<std::string>{"127.0.42.5 7 87", "127.0.42.200 3 -", "127.0.43.9 7 41"}));
    EXPECT_FALSE(outcome.interrupted);
    EXPECT_TRUE(outcome.error.empty());
    EXPECT_EQ(net.OpenSockets(), 0u);
}

} // namespace
