// roxu serve's roster of connections on a virtual clock: keyless ones bounded per address and
// in time, a crowd of them never closing the key holder's, the total bound kept.
#include "cli/serve/ConnectionRoster.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Id = ConnectionRoster::Id;
constexpr Id NONE = ConnectionRoster::NONE;

Id Admit(ConnectionRoster& roster, const std::string& address, std::uint64_t nowMs = 0) {
    Id makeWay = NONE;
    return roster.Admit(address, nowMs, makeWay);
}

// Eight addresses of the crowd, each taken in turn.
std::string Crowd(int i) {
    static const char* const addresses[] = {"192.168.1.100", "192.168.1.101", "192.168.1.102",
                                            "192.168.1.103", "192.168.1.104", "192.168.1.105",
                                            "192.168.1.106", "192.168.1.107"};
    return addresses[i % 8];
}

} // namespace

TEST(ConnectionRoster, OneAddressHoldsEightKeylessConnectionsTheOldestGivingWay) {
    ConnectionRoster roster({64, 8, 5000});
    std::vector<Id> ids;
    Id makeWay = 42;
    for (int i = 0; i < 8; ++i) {
        ids.push_back(roster.Admit("10.0.0.7", 0, makeWay));
        EXPECT_EQ(makeWay, NONE) << i;
    }
    const Id ninth = roster.Admit("10.0.0.7", 0, makeWay);
    EXPECT_NE(ninth, NONE);
    EXPECT_EQ(makeWay, ids[0]);
    EXPECT_FALSE(roster.Holds(ids[0]));
    EXPECT_EQ(roster.Keyless("10.0.0.7"), 8u);
    // Another address is not touched; one that showed the key no longer counts.
    EXPECT_NE(roster.Admit("10.0.0.8", 0, makeWay), NONE);
    EXPECT_EQ(makeWay, NONE);
    roster.ShowedKey(ids[1]);
    EXPECT_NE(roster.Admit("10.0.0.7", 0, makeWay), NONE);
    EXPECT_EQ(makeWay, NONE);
    EXPECT_NE(roster.Admit("10.0.0.7", 0, makeWay), NONE);
    EXPECT_EQ(makeWay, ids[2]);
    EXPECT_TRUE(roster.Holds(ids[1]));
    // Leaving frees the place; an id no longer held leaves nothing.
    roster.Left(ids[3]);
    roster.Left(ids[0]);
    EXPECT_EQ(roster.Keyless("10.0.0.7"), 7u);
}

TEST(ConnectionRoster, AKeylessCrowdNeverClosesTheUsersConnections) {
    ConnectionRoster roster({64, 8, 5000});
    for (int i = 0; i < 64; ++i)
        ASSERT_NE(Admit(roster, Crowd(i)), NONE);
    // The user's page loads on connections of its own without a key, then shows it on one.
    Id makeWay = NONE;
    const Id page = roster.Admit("192.168.1.20", 1, makeWay);
    EXPECT_NE(page, NONE);
    EXPECT_EQ(makeWay, 1u); // the oldest of the fullest address
    const Id keyed = roster.Admit("192.168.1.20", 1, makeWay);
    roster.ShowedKey(keyed);
    // The crowd keeps coming, every new connection taking an older one's place.
    for (int i = 0; i < 500; ++i) {
        ASSERT_NE(roster.Admit(Crowd(i), 2, makeWay), NONE);
        ASSERT_NE(makeWay, page) << i;
        ASSERT_NE(makeWay, keyed) << i;
        ASSERT_EQ(roster.Count(), 64u);
    }
    EXPECT_TRUE(roster.Holds(page));
    EXPECT_TRUE(roster.Holds(keyed));
}

TEST(ConnectionRoster, ThePlacesAllTakenByKeyHoldersRefuseANewConnection) {
    ConnectionRoster roster({64, 8, 5000});
    std::vector<Id> ids;
    for (int i = 0; i < 64; ++i) {
        ids.push_back(Admit(roster, "127.0.0.1"));
        roster.ShowedKey(ids.back());
    }
    Id makeWay = 42;
    EXPECT_EQ(roster.Admit("127.0.0.1", 0, makeWay), NONE);
    EXPECT_EQ(roster.Admit("127.0.0.2", 0, makeWay), NONE);
    EXPECT_EQ(makeWay, NONE);
    EXPECT_EQ(roster.Count(), 64u);
    roster.Left(ids[5]);
    EXPECT_NE(roster.Admit("127.0.0.2", 0, makeWay), NONE);
}

TEST(ConnectionRoster, AKeylessConnectionWaitsFiveSecondsAfterItCameWhateverItAsks) {
    ConnectionRoster roster({64, 8, 5000});
    const Id keyless = Admit(roster, "10.0.0.7", 1000);
    const Id keyed = Admit(roster, "10.0.0.7", 1000);
    roster.ShowedKey(keyed);
    struct Case {
        Id id;
        std::uint64_t nowMs;
        std::uint64_t waitMs;
        std::uint64_t endsMs;
    };
    const Case cases[] = {
        {keyless, 1000, 5000, 6000}, // when it came
        {keyless, 4000, 5000, 6000}, // asking again 3 s later gains nothing
        {keyless, 5999, 5000, 6000}, // a moment before the end
        {keyless, 7000, 5000, 6000}, // past: over at once
        {keyless, 1000, 2000, 3000}, // the request's own bound still holds
        {keyed, 4000, 5000, 9000},   // the key holder's each wait anew
        {keyed, 60000, 5000, 65000}, // however long it has been open
        {NONE, 3000, 5000, 3000},    // gone from the roster: over
    };
    for (const Case& c : cases)
        EXPECT_EQ(roster.WaitEndsMs(c.id, c.nowMs, c.waitMs), c.endsMs)
            << "id " << c.id << " at " << c.nowMs;
}
