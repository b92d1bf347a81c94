// roxu-sim's command line: defaults, every switch read back, the address rule and refusals.
#include "sim/SimOptions.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <regex>
#include <set>
#include <type_traits>

using sim::SimOptions;

namespace {

// Besides returning the result, this checks on each call that the error text is empty exactly when
// Parse succeeds. The check is an EXPECT, so a mismatch fails the test but still hands the result
// back to the caller.
bool Parses(const std::vector<std::string>& args, SimOptions& o) {
    std::string error;
    bool ok = o.Parse(args, error);
    EXPECT_EQ(ok, error.empty()) << error;
    return ok;
}

// One switch given once, the field it sets and the value that field must then hold. The
// values differ from each other and from the defaults, so a switch that lands in another's
// field shows.
struct SwitchCase {
    // The first element is the switch itself, with or without "=value". Failure messages and the
    // comparison with the help text both rely on that position.
    std::vector<std::string> args;
    // Reads the field back as text, so numbers, flags and strings can share one table.
    std::function<std::string(const SimOptions&)> field;
    std::string expected;
};

// The branch must be chosen at compile time, since std::to_string has no overload for a string. A
// bool is promoted to int there, so a flag that is set reads "1".
template <typename T> std::string Text(T value) {
    if constexpr (std::is_same_v<T, std::string>)
        return value;
    else
        return std::to_string(value);
}

const std::vector<SwitchCase>& EverySwitch() {
    // Switches with a value appear in both forms, as "--port" "2100" and as "--seed=0". The unset
    // ballAfter reads "drawn", which keeps it apart from a given 0. The flood value is the largest
    // accepted; the refusal test below gives one more.
    static const std::vector<SwitchCase> cases = {
        {{"--port", "2100"}, [](const SimOptions& o) { return Text(o.port); }, "2100"},
        {{"--seed=0"}, [](const SimOptions& o) { return Text(o.seed); }, "0"},
        {{"--ball-after", "0"},
         [](const SimOptions& o) { return o.ballAfter ? Text(*o.ballAfter) : "drawn"; },
         "0"},
        {{"--max-connections", "3"},
         [](const SimOptions& o) { return Text(o.maxConnections); },
         "3"},
        {{"--exit-after-seconds=9"},
         [](const SimOptions& o) { return Text(o.exitAfterSeconds); },
         "9"},
        {{"--timestamps"}, [](const SimOptions& o) { return Text(o.timestamps); }, "1"},
        {{"--panel", "roxu-panel"},
         [](const SimOptions& o) { return Text(o.panel); },
         "roxu-panel"},
        {{"--model", "0"}, [](const SimOptions& o) { return Text(o.model); }, "0"},
        {{"--silent"}, [](const SimOptions& o) { return Text(o.silent); }, "1"},
        {{"--answer-from", "4"}, [](const SimOptions& o) { return Text(o.answerFrom); }, "4"},
        {{"--delay", "3600000"}, [](const SimOptions& o) { return Text(o.delayMs); }, "3600000"},
        {{"--drip=5"}, [](const SimOptions& o) { return Text(o.dripMs); }, "5"},
        {{"--close-after", "6"}, [](const SimOptions& o) { return Text(o.closeAfter); }, "6"},
        {{"--reset-after", "7"}, [](const SimOptions& o) { return Text(o.resetAfter); }, "7"},
        {{"--silent-after-check"},
         [](const SimOptions& o) { return Text(o.silentAfterCheck); },
         "1"},
        {{"--close-on-check"}, [](const SimOptions& o) { return Text(o.closeOnCheck); }, "1"},
        {{"--close-mid-echo"}, [](const SimOptions& o) { return Text(o.closeMidEcho); }, "1"},
        {{"--wrong-echo"}, [](const SimOptions& o) { return Text(o.wrongEcho); }, "1"},
        {{"--long-strings"}, [](const SimOptions& o) { return Text(o.longStrings); }, "1"},
        {{"--garbage"}, [](const SimOptions& o) { return Text(o.garbage); }, "1"},
        {{"--huge-values"}, [](const SimOptions& o) { return Text(o.hugeValues); }, "1"},
        {{"--flood", "1099511627776"},
         [](const SimOptions& o) { return Text(o.floodBytes); },
         "1099511627776"},
        {{"--flood-forever"}, [](const SimOptions& o) { return Text(o.floodForever); }, "1"},
        {{"--flood-after", "8"}, [](const SimOptions& o) { return Text(o.floodAfter); }, "8"},
    };
    return cases;
}

} // namespace

TEST(SimOptions, DefaultsToAFaithfulModelSevenOnLoopback) {
    SimOptions o;
    ASSERT_TRUE(Parses({}, o));
    EXPECT_EQ(o.address, "127.0.0.1");
    EXPECT_EQ(o.port, 21002);
    EXPECT_EQ(o.model, 7);
    EXPECT_EQ(o.seed, 1u);
    EXPECT_EQ(o.answerFrom, 1u);
    EXPECT_EQ(o.maxConnections, 0u);
    EXPECT_EQ(o.exitAfterSeconds, 0u);
    EXPECT_FALSE(o.silent || o.garbage || o.longStrings || o.wrongEcho || o.hugeValues ||
                 o.silentAfterCheck || o.closeOnCheck || o.closeMidEcho || o.timestamps || o.help);
    // A single nonzero value among the five makes the sum nonzero, so one comparison covers them.
    EXPECT_EQ(o.floodBytes + o.delayMs + o.dripMs + o.closeAfter + o.resetAfter, 0u);
    EXPECT_EQ(o.floodAfter, 0u);
    EXPECT_FALSE(o.floodForever);
}

TEST(SimOptions, EverySwitchSetsItsOwnFieldAloneAndAmongAllTheOthers) {
    SimOptions defaults;
    ASSERT_TRUE(Parses({}, defaults));
    // A bare loopback address leads the combined command line, so it is parsed together with all
    // the switches.
    std::vector<std::string> all = {"127.0.2.9"};
    for (const SwitchCase& c : EverySwitch()) {
        // A fresh object for each case, so that nothing set by an earlier switch can satisfy this
        // one.
        SimOptions o;
        ASSERT_TRUE(Parses(c.args, o)) << c.args[0];
        EXPECT_EQ(c.field(o), c.expected) << c.args[0];
        // If the expected value were already the default, a switch that did nothing would pass the
        // check above.
        EXPECT_NE(c.field(defaults), c.expected) << c.args[0] << " must change something";
        all.insert(all.end(), c.args.begin(), c.args.end());
    }
    SimOptions o;
    ASSERT_TRUE(Parses(all, o));
    EXPECT_EQ(o.address, "127.0.2.9");
    // Catches a switch that sets its own field and also overwrites one set before it. If
    // "--drip=5" wrote delayMs as well, it would pass alone, but delayMs would read 5 here instead
    // of 3600000.
    for (const SwitchCase& c : EverySwitch())
        EXPECT_EQ(c.field(o), c.expected) << c.args[0] << " among all the others";
}

TEST(SimOptions, TheTableAboveHoldsEverySwitchThatHelpLists) {
    const std::string usage = SimOptions::Usage();
    std::set<std::string> listed;
    const std::regex name("--[a-z][a-z-]*");
    // The iterator refers to both the text and the regex without copying them, so both are named
    // objects that outlive the loop.
    for (auto it = std::sregex_iterator(usage.begin(), usage.end(), name);
         it != std::sregex_iterator(); ++it)
        listed.insert(it->str());
    // These two have no row in the table: help is checked at the end of this test, the address in
    // a test of its own.
    std::set<std::string> tested = {"--help", "--address"};
    // "--seed=0" is cut to "--seed". Without an equals sign find gives npos, and substr keeps the
    // whole name.
    for (const SwitchCase& c : EverySwitch())
        tested.insert(c.args[0].substr(0, c.args[0].find('=')));
    // Equality works both ways: a switch listed in the help but absent from the table fails, and
    // so does one tested but not listed.
    EXPECT_EQ(listed, tested);

    SimOptions o;
    // Asking for help counts as a successful parse that sets a flag, not as a refusal.
    ASSERT_TRUE(Parses({"--help"}, o));
    EXPECT_TRUE(o.help);
}

TEST(SimOptions, ALaterSwitchWinsOverAnEarlierOne) {
    SimOptions o;
    ASSERT_TRUE(Parses({"--exit-after-seconds", "600", "--exit-after-seconds", "2"}, o));
    EXPECT_EQ(o.exitAfterSeconds, 2u);
    // Repeating a switch without a value is accepted too, unlike a second address, which is
    // refused.
    ASSERT_TRUE(Parses({"--silent", "--silent"}, o));
    EXPECT_TRUE(o.silent);
}

TEST(SimOptions, ListensOutsideLoopbackOnlyWhenTheAddressIsNamed) {
    SimOptions o;
    EXPECT_TRUE(Parses({"127.255.255.254"}, o));
    // The bytes in network order: the first one first in memory.
    std::uint8_t bytes[4] = {};
    // Copying the bytes out shows them as they lie in memory, whatever the byte order of the
    // machine.
    std::memcpy(bytes, &o.addressBytes, sizeof bytes);
    // Compared as ints so that a failure prints numbers rather than characters.
    EXPECT_EQ(std::vector<int>(bytes, bytes + 4), (std::vector<int>{127, 255, 255, 254}));
    EXPECT_FALSE(Parses({"192.0.2.1"}, o));
    EXPECT_FALSE(Parses({"0.0.0.0"}, o));
    // The first octet lies just above the loopback range.
    EXPECT_FALSE(Parses({"128.0.0.1"}, o));
    // The same address that was refused bare is accepted once the switch names it.
    ASSERT_TRUE(Parses({"--address", "192.0.2.1"}, o));
    EXPECT_EQ(o.address, "192.0.2.1");
    // The object already holds an address from the parse before, yet this succeeds: the limit of
    // one address applies within a single command line.
    EXPECT_TRUE(Parses({"--address=0.0.0.0"}, o));
}

TEST(SimOptions, RefusesWhatItCannotMakeSenseOf) {
    // Several numbers sit just past a limit: 65536 for a port, 2147483648 for a signed and
    // 4294967296 for an unsigned 32-bit value. The twenty nines exceed even 64 bits.
    const std::vector<std::vector<std::string>> bad = {
        {"localhost"},
        {"127.0.0.01"},
        {"127.0.0"},
        {"127.0.0.1.1"},
        {"127.0.0.256"},
        {"127.0.0.1", "127.0.0.2"},
        {"127.0.0.1", "--address", "127.0.0.2"},
        {"--address", "127.0.0.1", "--address", "127.0.0.2"},
        {"--address"},
        {"--no-such-switch"},
        {"-h"},
        {"--silent=1"},
        {"--flood-forever=1"},
        {"--timestamps=yes"},
        {"--model"},
        {"--model", "seven"},
        {"--model", "-1"},
        {"--model", "+3"},
        {"--model", "2147483648"},
        {"--seed", "-1"},
        {"--seed", "4294967296"},
        {"--port", "0x10"},
        {"--port", "0"},
        {"--port", "65536"},
        {"--delay", "10ms"},
        {"--delay", " 10"},
        {"--drip", "3600001"},
        {"--exit-after-seconds", "0"},
        {"--exit-after-seconds", "3601"},
        {"--max-connections", "0"},
        {"--close-after", "0"},
        {"--reset-after", "0"},
        {"--flood", ""},
        {"--flood", "1099511627777"},
        {"--flood-after", "0"},
        {"--answer-from", "99999999999999999999"},
        {"--ball-after", "-1"},
        {"--ball-after", "4294967296"},
    };
    for (const auto& args : bad) {
        SimOptions o;
        std::string error;
        // Some rows hold a single argument, so the second is printed only when there is one.
        EXPECT_FALSE(o.Parse(args, error)) << args[0] << " " << (args.size() > 1 ? args[1] : "");
        EXPECT_FALSE(error.empty()) << args[0];
    }
}
