// Checks of the built-in posture and action tables against the rules they are known to keep.
#include "catalogue/Catalogue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

std::string Name(int row) {
    return GetAction(row).name;
}

bool StartsWith(const std::string& s, const char* p) {
    return s.rfind(p, 0) == 0;
}
// The size check must come first: for a shorter s the unsigned subtraction would wrap and compare
// would throw std::out_of_range.
bool EndsWith(const std::string& s, const std::string& p) {
    return s.size() >= p.size() && s.compare(s.size() - p.size(), p.size(), p) == 0;
}
bool Contains(const std::string& s, const char* p) {
    return s.find(p) != std::string::npos;
}

// FNV-1a over every row written as "from,to,mask,name\n", in table order.
std::uint32_t TableChecksum() {
    std::uint32_t h = 0x811c9dc5u;
    char line[160];
    for (int i = 0; i < ACTION_COUNT; ++i) {
        const ActionEntry& r = GetAction(i);
        std::snprintf(line, sizeof line, "%d,%d,%u,%s\n", static_cast<int>(r.fromPosture),
                      static_cast<int>(r.toPosture), static_cast<unsigned>(r.mask), r.name);
        for (const char* p = line; *p; ++p) {
            // The cast keeps a char with its high bit set from being sign-extended into the upper
            // bytes of h. Xor before multiply is what makes this the 1a variant; the unsigned
            // product wraps at 32 bits.
            h ^= static_cast<unsigned char>(*p);
            h *= 0x01000193u;
        }
    }
    return h;
}

std::uint32_t PostureChecksum() {
    std::uint32_t h = 0x811c9dc5u;
    for (int i = 0; i < POSTURE_COUNT; ++i) {
        for (const char* p = GetPostureName(i); *p; ++p) {
            h ^= static_cast<unsigned char>(*p);
            h *= 0x01000193u;
        }
        // The line feed marks where a name ends. Without it SIT, SLEEP would hash the same as
        // SITS, LEEP.
        h ^= '\n';
        h *= 0x01000193u;
    }
    return h;
}

// The expected facts for one posture. endingElsewhere counts a part of rowsStarting: of STANDB's
// 10 rows, 9 end in another posture. arrivingFrom leaves out rows that start and end in the same
// posture, and it names a start posture once however many rows lead here, so those nine rows make
// the single word STANDB in the line of STANDF.
struct PostureFacts {
    const char* name;
    int rowsStarting;
    int endingElsewhere;
    const char* arrivingFrom; // start postures of rows that end here, blank-separated, sorted
};

// The posture table, one line per posture index.
const PostureFacts kPostures[POSTURE_COUNT] = {
    {"ANY", 360, 0, ""},
    {"STAND", 87, 0, "SITI1 SLEEPI1"},
    {"SIT", 57, 6, "SLEEPI2 STANDI2"},
    {"SLEEP", 61, 6, "SITI3 SLEEPG1 SLEEPG3 SLEEPM STANDI3"},
    {"STANDB", 10, 9, ""},
    {"STANDF", 7, 0, "STANDB"},
    {"SLEEPM", 7, 2, ""},
    {"SLEEPB", 23, 2, ""},
    {"SLEEPI1", 6, 3, ""},
    {"SLEEPG1", 5, 4, "SLEEPG3"},
    {"SITB", 3, 0, ""},
    {"SLEEPG3", 4, 3, "SLEEPG1"},
    {"SLEEPM2", 3, 0, ""},
    {"FDB", 2, 0, ""},
    {"FDH", 2, 0, ""},
    {"FDL", 2, 0, ""},
    {"FDR", 2, 0, ""},
    {"FDT", 2, 0, ""},
    {"SITF", 2, 0, ""},
    {"SITI1", 3, 2, ""},
    {"SLEEPF", 2, 0, ""},
    {"SITI3", 2, 2, ""},
    {"SITV", 1, 0, ""},
    {"SLEEPC", 1, 0, ""},
    {"SLEEPC1", 1, 0, ""},
    {"SLEEPC2", 1, 0, ""},
    {"SLEEPC3", 1, 0, ""},
    {"SLEEPC4", 1, 0, ""},
    {"SLEEPI2", 2, 2, ""},
    {"SLEEPM1", 1, 0, ""},
    {"SLEEPV", 1, 0, ""},
    {"STANDI2", 2, 2, ""},
    {"STANDI3", 2, 2, ""},
    {"STANDV", 1, 0, ""},
    {"STATION", 1, 0, ""},
    {"SITH1", 0, 0, "SIT"},
    {"SITH2", 0, 0, "SIT"},
    {"SITH3", 0, 0, "SIT"},
    {"SITH4", 0, 0, "SIT"},
    {"SITH5", 0, 0, "SIT"},
    {"SITH6", 0, 0, "SIT"},
    {"SLEEPB3", 0, 0, "SLEEPB"},
    {"SLEEPB4", 0, 0, "SLEEPB"},
    {"SLEEPH1", 0, 0, "SLEEP"},
    {"SLEEPH2", 0, 0, "SLEEP"},
    {"SLEEPH3", 0, 0, "SLEEP"},
    {"SLEEPH4", 0, 0, "SLEEP"},
    {"SLEEPH5", 0, 0, "SLEEP"},
    {"SLEEPH6", 0, 0, "SLEEP"},
};

TEST(PostureTable, NamesAndTheButtonsPostures) {
    std::set<std::string> seen;
    for (int i = 0; i < POSTURE_COUNT; ++i) {
        const std::string name = GetPostureName(i);
        SCOPED_TRACE(i);
        EXPECT_EQ(name, kPostures[i].name);
        EXPECT_GE(name.size(), 3u);
        EXPECT_LE(name.size(), 7u);
        EXPECT_TRUE(std::all_of(name.begin(), name.end(), [](char c) {
            return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        }));
        EXPECT_TRUE(seen.insert(name).second);
    }
    EXPECT_EQ(POSTURE_STAND, 1);
    EXPECT_EQ(POSTURE_SIT, 2);
    EXPECT_EQ(POSTURE_SLEEP, 3);
    EXPECT_STREQ(GetPostureName(POSTURE_ANY), "ANY");
    EXPECT_STREQ(GetPostureName(POSTURE_SLEEPH6), "SLEEPH6");
    // Covers the names and their order, so renaming, adding or moving a posture needs a new value
    // here as well as a change in kPostures.
    EXPECT_EQ(PostureChecksum(), 0x2f5810b5u);
}

TEST(ActionTable, RowsPerPostureMatchThePostureTable) {
    for (int p = 0; p < POSTURE_COUNT; ++p) {
        SCOPED_TRACE(kPostures[p].name);
        int starting = 0, elsewhere = 0;
        // A set removes repeated start postures and sorts them by name, which gives the order that
        // arrivingFrom is written in.
        std::set<std::string> arriving;
        for (int i = 0; i < ACTION_COUNT; ++i) {
            const ActionEntry& r = GetAction(i);
            if (r.fromPosture == p) {
                ++starting;
                elsewhere += r.toPosture != p;
            }
            if (r.toPosture == p && r.fromPosture != p)
                arriving.insert(GetPostureName(r.fromPosture));
        }
        std::string joined;
        for (const std::string& s : arriving)
            joined += (joined.empty() ? "" : " ") + s;
        EXPECT_EQ(starting, kPostures[p].rowsStarting);
        EXPECT_EQ(elsewhere, kPostures[p].endingElsewhere);
        EXPECT_EQ(joined, kPostures[p].arrivingFrom);
    }
}

TEST(ActionTable, PosturesOfTheRows) {
    int elsewhere = 0;
    for (int i = 0; i < ACTION_COUNT; ++i) {
        const ActionEntry& r = GetAction(i);
        SCOPED_TRACE(i);
        EXPECT_GE(r.fromPosture, 0);
        // Index 34 is STATION, the last posture that starts rows; 35 to 48 occur as end postures
        // and never start one.
        EXPECT_LE(r.fromPosture, 34);
        EXPECT_GE(r.toPosture, 0);
        EXPECT_LT(r.toPosture, POSTURE_COUNT);
        // Rows 0 to 359, and only these, are ANY to ANY; nothing else ends in ANY.
        EXPECT_EQ(r.fromPosture == POSTURE_ANY, i < 360);
        EXPECT_EQ(r.toPosture == POSTURE_ANY, i < 360);
        elsewhere += r.toPosture != r.fromPosture;
    }
    // The same total as the endingElsewhere column of kPostures: 6 for SIT, 6 for SLEEP, 9 for
    // STANDB and 24 for the rest.
    EXPECT_EQ(elsewhere, 45);
}

TEST(ActionTable, GroupsAndRunsStandInNameOrder) {
    // Groups by start posture ascending by name; inside a group, runs by end posture ascending.
    std::set<int> finishedGroups;
    for (int i = 1; i < ACTION_COUNT; ++i) {
        const ActionEntry& a = GetAction(i - 1);
        const ActionEntry& b = GetAction(i);
        SCOPED_TRACE(i);
        if (a.fromPosture != b.fromPosture) {
            // The order is by posture name, not by index: FDB has index 13, but its group comes
            // before that of SIT, index 2.
            EXPECT_LT(std::strcmp(GetPostureName(a.fromPosture), GetPostureName(b.fromPosture)), 0);
            // A group is entered here when the next one begins, so a posture whose rows came in
            // two separate blocks would fail at its second closing.
            EXPECT_TRUE(finishedGroups.insert(a.fromPosture).second);
        } else if (a.toPosture != b.toPosture) {
            // Rows with equal end postures make a run, and the order of names inside a run is not
            // checked. In SIT, row 421 ends in SITH1 and row 422 in SITH2.
            EXPECT_LT(std::strcmp(GetPostureName(a.toPosture), GetPostureName(b.toPosture)), 0);
        }
    }
    EXPECT_EQ(finishedGroups.size(), 34u); // 35 groups, the last one never closes
}

TEST(ActionTable, FirstLastLongestAndShortest) {
    EXPECT_STREQ(GetAction(0).name, "L_EDSP.M_JOY.S_MOUTHSTOP");
    EXPECT_EQ(GetAction(0).fromPosture, POSTURE_ANY);
    EXPECT_EQ(GetAction(0).toPosture, POSTURE_ANY);
    EXPECT_EQ(GetAction(0).mask, 4u);
    const ActionEntry& last = GetAction(ACTION_COUNT - 1);
    EXPECT_STREQ(last.name, "L_PALONE.M_DANCE.S_DANCE1.station");
    EXPECT_EQ(last.fromPosture, POSTURE_STATION);
    EXPECT_EQ(last.toPosture, POSTURE_STATION);
    EXPECT_EQ(last.mask, 799u);

    std::set<std::string> longest, shortest;
    for (int i = 0; i < ACTION_COUNT; ++i) {
        const std::string n = Name(i);
        if (n.size() == 38)
            longest.insert(n);
        if (n.size() == 18)
            shortest.insert(n);
        EXPECT_GE(n.size(), 18u) << i;
        EXPECT_LE(n.size(), 38u) << i;
    }
    EXPECT_EQ(longest, (std::set<std::string>{"E_MOVEPOS.M_STANDARD.S_TAKEPHOTO.sleep",
                                              "L_CONTACT.M_FRIGHT.S_PICKUPNEAR.standb",
                                              "E_MOVEPOS.M_STANDARD.S_TAKEPHOTO.stand"}));
    EXPECT_EQ(shortest, (std::set<std::string>{"L_EDSP.M_JOY.S_LED"}));
}

TEST(ActionTable, NameCharactersAndLowerCaseLastParts) {
    int lowerLastParts = 0;
    for (int i = 0; i < ACTION_COUNT; ++i) {
        const std::string n = Name(i);
        SCOPED_TRACE(n);
        const std::size_t dot = n.rfind('.');
        ASSERT_NE(dot, std::string::npos);
        const std::string head = n.substr(0, dot);
        const std::string last = n.substr(dot + 1);
        // An empty part has to stop here, as all_of is true for an empty range and upper would
        // accept it.
        ASSERT_FALSE(last.empty());
        EXPECT_TRUE(std::all_of(head.begin(), head.end(), [](char c) {
            return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_';
        }));
        // A lower-case last part is a word such as "sit" or "sleepg1"; "1" counts as upper.
        const bool lower =
            last[0] >= 'a' && last[0] <= 'z' && std::all_of(last.begin(), last.end(), [](char c) {
                return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
            });
        // The first character separates the two: lower needs a letter from a to z there, which
        // upper refuses, so a part cannot be both. A mixed part such as "Sit" is neither and
        // fails.
        const bool upper = std::all_of(last.begin(), last.end(), [](char c) {
            return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
        });
        EXPECT_TRUE(lower || upper);
        lowerLastParts += lower;
    }
    EXPECT_EQ(lowerLastParts, 250);
}

TEST(ActionTable, DistinctNamesAndRepeats) {
    // Each repeat is compared with the latest earlier row of its name.
    std::map<std::string, int> latestRow;
    std::set<int> equalRepeats, maskRepeats, toRepeats;
    for (int i = 0; i < ACTION_COUNT; ++i) {
        const ActionEntry& r = GetAction(i);
        // emplace leaves an existing entry alone, so for a repeated name the iterator still gives
        // the row seen last.
        const auto [it, fresh] = latestRow.emplace(r.name, i);
        if (fresh)
            continue;
        const ActionEntry& earlier = GetAction(it->second);
        // The entry moves on only after the earlier row has been fetched; the other way round, r
        // would be compared with itself.
        it->second = i;
        ASSERT_EQ(earlier.fromPosture, r.fromPosture) << r.name << " under two start postures";
        if (earlier.toPosture != r.toPosture) {
            EXPECT_EQ(earlier.mask, r.mask) << i;
            toRepeats.insert(i);
        } else if (earlier.mask != r.mask) {
            maskRepeats.insert(i);
        } else {
            equalRepeats.insert(i);
        }
    }
    // 620 names and 42 + 4 + 2 repeats make 668 rows, the sum of the rowsStarting column.
    EXPECT_EQ(latestRow.size(), 620u);
    EXPECT_EQ(equalRepeats.size(), 42u);
    EXPECT_EQ(maskRepeats, (std::set<int>{449, 552, 599, 629}));
    EXPECT_EQ(toRepeats, (std::set<int>{422, 494}));
    EXPECT_STREQ(GetAction(421).name, "L_CONTACT.M_FRONT.S_HOLD.sit");
    EXPECT_EQ(GetAction(421).toPosture, POSTURE_SITH1);
    EXPECT_EQ(GetAction(422).toPosture, POSTURE_SITH2);
    EXPECT_STREQ(GetAction(493).name, "L_CONTACT.M_FRONT.S_HOLD.sleep");
    EXPECT_EQ(GetAction(493).toPosture, POSTURE_SLEEPH1);
    EXPECT_EQ(GetAction(494).toPosture, POSTURE_SLEEPH2);
}

TEST(ActionTable, MasksGoWithTheNames) {
    const std::set<std::uint32_t> allowed = {1,   3,   4,   16,  31,  256, 287, 512, 513,
                                             515, 529, 533, 543, 768, 771, 789, 795, 799};
    // Collected so that the last check can work both ways: no mask outside allowed, and none in
    // allowed that no row uses.
    std::set<std::uint32_t> used;
    for (int i = 0; i < ACTION_COUNT; ++i) {
        const ActionEntry& r = GetAction(i);
        const std::string n = r.name;
        SCOPED_TRACE(n);
        used.insert(r.mask);
        if (r.fromPosture == POSTURE_ANY) {
            EXPECT_TRUE(r.mask == 4 || r.mask == 16 || r.mask == 256 || r.mask == 512 ||
                        r.mask == 768);
        } else {
            // Outside ANY the lowest bit is set in each mask, and the five masks open to ANY all
            // lack it, so the mask alone tells the two kinds of rows apart.
            EXPECT_TRUE(r.mask & 0x001);
        }
        // Comparing two truth values tests both directions: rows with mask 4 must have this
        // ending, and rows with this ending must have mask 4.
        EXPECT_EQ(r.mask == 4, EndsWith(n, "S_MOUTHSTOP"));
        EXPECT_EQ(r.mask == 16, n == "L_FDSP.M_EXCITED.S_TAILSTOP");
        if (StartsWith(n, "E_LEDSP") || EndsWith(n, ".S_LED")) {
            EXPECT_EQ(r.mask, 256u);
        }
        // SOUNDLED has to be tested before SOUND, which it contains; the other way round such a
        // name would be held to 512.
        if (Contains(n, "SOUNDLED")) {
            EXPECT_EQ(r.mask, 768u);
        } else if (Contains(n, "SOUND")) {
            EXPECT_EQ(r.mask, 512u);
        }
        if (r.mask == 3) {
            EXPECT_TRUE(StartsWith(n, "L_CHGPOS"));
        }
    }
    EXPECT_EQ(used, allowed);
}

// The value depends on the order of the rows as well as on their contents, so a deliberate edit of
// the action table needs a new constant here, and new counts above where they shift.
TEST(ActionTable, WholeTableChecksum) {
    // Catches a changed, dropped or swapped row that leaves every count above intact.
    EXPECT_EQ(TableChecksum(), 0x83fbf7b9u);
}

} // namespace
