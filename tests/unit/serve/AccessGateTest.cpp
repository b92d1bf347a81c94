// The gate in front of every request: Host, Origin and key tables, the wrong-key limit on a
// virtual clock, the key's comparison and making.
#include "cli/serve/AccessGate.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

// Builds a gate from one key and two allowed hosts, then puts requests to it that start from one
// acceptable request and differ in a few fields. The time goes in as the second argument of Check,
// in milliseconds, so a minute's block is tested without waiting. The gate remembers wrong keys
// per remote address between calls, so the tests that use one make their own, and the order and
// times of the calls within a test matter. The last test needs no gate and calls the key functions
// directly.
constexpr const char* KEY = "0123456789abcdef0123456789abcdef0123456789abcdef";
constexpr const char* HOST = "127.0.0.1:21080";
constexpr const char* ORIGIN = "http://127.0.0.1:21080";

AccessGate MakeGate() {
    return AccessGate(KEY, {HOST, "192.168.1.20:21080"});
}

// The baseline that passes the checks: a change that needs a key, with the strictest setting of
// both flags. A case that expects a refusal therefore has to spoil just one thing.
GateRequest Good() {
    return {HOST, ORIGIN, KEY, "127.0.0.1", true, true};
}

} // namespace

TEST(AccessGate, HostOriginAndKeyTable) {
    const struct {
        const char* name;
        // A plain function pointer, so the lambdas in the table cannot capture anything; they work
        // on the request alone.
        void (*change)(GateRequest&);
        int status;
    } cases[] = {
        {"all right", [](GateRequest&) {}, GATE_OPEN},
        {"the other address",
         [](GateRequest& r) {
             // Host and Origin move together because the Origin has to match the Host of the same
             // request. Another allowed address as Origin is refused further down.
             r.host = "192.168.1.20:21080";
             r.origin = "http://192.168.1.20:21080";
         },
         GATE_OPEN},
        {"a read needs no origin",
         [](GateRequest& r) {
             r.changes = false;
             r.origin = "";
         },
         GATE_OPEN},
        {"the page's files need no key",
         [](GateRequest& r) {
             r.needsKey = false;
             r.key = "";
         },
         GATE_OPEN},
        {"no Host", [](GateRequest& r) { r.host = ""; }, GATE_FORBIDDEN},
        {"a rebound name", [](GateRequest& r) { r.host = "evil.example:21080"; }, GATE_FORBIDDEN},
        {"another port", [](GateRequest& r) { r.host = "127.0.0.1:80"; }, GATE_FORBIDDEN},
        {"Host with a trailing dot", [](GateRequest& r) { r.host = "127.0.0.1.:21080"; },
         GATE_FORBIDDEN},
        {"a foreign Host for a page file",
         [](GateRequest& r) {
             // Lifting the need for a key does not lift the Host check.
             r.needsKey = false;
             r.host = "evil.example";
         },
         GATE_FORBIDDEN},
        {"no key", [](GateRequest& r) { r.key = ""; }, GATE_NO_KEY},
        {"a wrong key", [](GateRequest& r) { r.key[5] = 'x'; }, GATE_NO_KEY},
        {"the key and more", [](GateRequest& r) { r.key += "0"; }, GATE_NO_KEY},
        {"half the key", [](GateRequest& r) { r.key.resize(24); }, GATE_NO_KEY},
        {"upper case key",
         [](GateRequest& r) { r.key = "0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF"; },
         GATE_NO_KEY},
        {"a change without Origin", [](GateRequest& r) { r.origin = ""; }, GATE_FORBIDDEN},
        {"a change from another site", [](GateRequest& r) { r.origin = "http://evil.example"; },
         GATE_FORBIDDEN},
        {"a change from the other address",
         [](GateRequest& r) { r.origin = "http://192.168.1.20:21080"; }, GATE_FORBIDDEN},
        {"https origin", [](GateRequest& r) { r.origin = "https://127.0.0.1:21080"; },
         GATE_FORBIDDEN},
        {"null origin", [](GateRequest& r) { r.origin = "null"; }, GATE_FORBIDDEN},
    };
    for (const auto& c : cases) {
        // A new gate for each case keeps the wrong keys of one row from counting towards the limit
        // in a later one.
        AccessGate gate = MakeGate();
        GateRequest request = Good();
        c.change(request);
        EXPECT_EQ(gate.Check(request, 0), c.status) << c.name;
    }
}

TEST(AccessGate, MoreThanTwentyWrongKeysAMinuteAreRefusedForAMinute) {
    AccessGate gate = MakeGate();
    GateRequest wrong = Good();
    wrong.key = "nope";
    GateRequest right = Good();
    GateRequest neighbour = Good();
    neighbour.remote = "127.0.0.2";
    neighbour.key = "nope";
    // Twenty within the minute are answered as wrong keys.
    for (int i = 0; i < AccessGate::WRONG_KEYS_PER_WINDOW; ++i)
        EXPECT_EQ(gate.Check(wrong, 1000 + i * 100), GATE_NO_KEY) << i;
    // The twenty wrong keys ran from 1000 to 2900, so the count is full here and the right key
    // still passes.
    EXPECT_EQ(gate.Check(right, 3500), GATE_OPEN);
    // The twenty-first blocks wrong keys from the address for a minute, never the right key.
    EXPECT_EQ(gate.Check(wrong, 4000), GATE_TOO_MANY);
    EXPECT_EQ(gate.Check(right, 4001), GATE_OPEN);
    // The block began at 4000 and lasts 60000 ms: 63999 is its last millisecond, and 64000 below
    // is the first one outside it.
    EXPECT_EQ(gate.Check(wrong, 63999), GATE_TOO_MANY);
    EXPECT_EQ(gate.Check(right, 63999), GATE_OPEN);
    // Others are not held up by it.
    EXPECT_EQ(gate.Check(neighbour, 5000), GATE_NO_KEY);
    // This is already the first wrong key of the new count, which is why the loop below starts at
    // 1 and adds nineteen.
    EXPECT_EQ(gate.Check(wrong, 64000), GATE_NO_KEY);
    // The count starts again.
    for (int i = 1; i < AccessGate::WRONG_KEYS_PER_WINDOW; ++i)
        EXPECT_EQ(gate.Check(wrong, 64000 + i), GATE_NO_KEY) << i;
    EXPECT_EQ(gate.Check(wrong, 64100), GATE_TOO_MANY);
}

TEST(AccessGate, RequestsWithoutAKeyAreRefusedAndNeverCounted) {
    AccessGate gate = MakeGate();
    GateRequest keyless = Good();
    keyless.key = "";
    GateRequest wrong = Good();
    wrong.key = "nope";
    // A thousand requests, one per millisecond from 1000 to 1999. ASSERT ends the test at the
    // first failure instead of reporting each one.
    for (int i = 0; i < 50 * AccessGate::WRONG_KEYS_PER_WINDOW; ++i)
        ASSERT_EQ(gate.Check(keyless, 1000 + i), GATE_NO_KEY) << i;
    EXPECT_EQ(gate.Check(Good(), 2000), GATE_OPEN);
    // The keyless flood left no trace: a wrong key still has its twenty before the block.
    for (int i = 0; i < AccessGate::WRONG_KEYS_PER_WINDOW; ++i)
        EXPECT_EQ(gate.Check(wrong, 3000 + i), GATE_NO_KEY) << i;
    EXPECT_EQ(gate.Check(wrong, 3100), GATE_TOO_MANY);
    // A blocked address without a key is told it needs one, as before.
    EXPECT_EQ(gate.Check(keyless, 3200), GATE_NO_KEY);
    EXPECT_EQ(gate.Check(Good(), 3300), GATE_OPEN);
}

// A hundred wrong keys in all, five times the limit, so a count that never lapsed would fail at i
// = 20.
TEST(AccessGate, WrongKeysSpreadOverMoreThanAMinuteNeverBlock) {
    AccessGate gate = MakeGate();
    GateRequest wrong = Good();
    wrong.key = "nope";
    // One every four seconds: at most fifteen in any minute.
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(gate.Check(wrong, static_cast<std::uint64_t>(i) * 4000), GATE_NO_KEY) << i;
}

TEST(AccessGate, ManyAddressesAreRememberedWithinABound) {
    AccessGate gate = MakeGate();
    GateRequest wrong = Good();
    wrong.key = "nope";
    wrong.remote = "10.9.9.9";
    // The <= makes twenty-one calls, one over the limit, so the address is blocked from time 10.
    for (int i = 0; i <= AccessGate::WRONG_KEYS_PER_WINDOW; ++i)
        gate.Check(wrong, 10);
    // A flood of other addresses, each with one wrong key, does not free the blocked one.
    for (std::size_t i = 0; i < 3 * AccessGate::TRACKED_ADDRESSES; ++i) {
        GateRequest other = wrong;
        other.remote = "10.0." + std::to_string(i / 256) + "." + std::to_string(i % 256);
        // Even with more addresses than the gate tracks, a newcomer's first wrong key is answered
        // as such and not as too many.
        EXPECT_EQ(gate.Check(other, 20), GATE_NO_KEY);
    }
    EXPECT_EQ(gate.Check(wrong, 30), GATE_TOO_MANY);
}

TEST(AccessGate, KeysCompareWholeAndAreFresh) {
    EXPECT_TRUE(SameKey("", ""));
    EXPECT_TRUE(SameKey("abc", "abc"));
    EXPECT_FALSE(SameKey("abc", "abd"));
    // The explicit length keeps the zero byte in the string. A comparison that stopped at the
    // first zero would call these two equal.
    EXPECT_FALSE(SameKey("abc", std::string("abc\0", 4)));
    EXPECT_FALSE(SameKey("abc", "ab"));
    EXPECT_FALSE(SameKey("", "a"));
    std::set<std::string> keys;
    for (int i = 0; i < 20; ++i) {
        const std::string key = MakeAccessKey();
        // Two hex digits stand for each byte.
        EXPECT_EQ(key.size(), 2 * ACCESS_KEY_BYTES);
        EXPECT_EQ(key.find_first_not_of("0123456789abcdef"), std::string::npos);
        keys.insert(key);
    }
    // A set drops duplicates, so twenty entries mean that no key came twice.
    EXPECT_EQ(keys.size(), 20u);
    // At least 128 bits.
    EXPECT_GE(ACCESS_KEY_BYTES * 8, 128u);
}
