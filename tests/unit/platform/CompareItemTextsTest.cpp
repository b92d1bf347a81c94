// The order of a sorted list's items: case-insensitive, the blank first.
#include "platform/CompareItemTexts.h"

#include <gtest/gtest.h>

namespace {

// Reduces a comparison's result to -1, 0 or 1, so the table fixes the order and not the size of
// the number returned. Every pair is also compared the other way round and must give the opposite
// sign.
int Sign(int v) {
    return (v > 0) - (v < 0);
}

TEST(CompareItemTexts, OrdersWithoutCaseAndBlankFirst) {
    struct Case {
        const char* a;
        const char* b;
        int sign;
    };
    // "abc" before "ABD" needs the folding: by bare character codes 'a' (97) would come after 'A'
    // (65).
    const Case cases[] = {
        {"L_MOVE.sit", "L_MOVE.SIT", 0},
        {"abc", "ABD", -1},
        {"ABD", "abc", 1},
        {"AB", "ABC", -1},
        {"", "A", -1},
        {" POS CHANGE: Z", "A", -1},
        {" POS CHANGE: Z", "0", -1},
        {"0", "a", -1},
        {"E_MOVEPOS.M_STAND.S_STANDB", " POS CHANGE: L_CONTACT", 1},
        {"S_SLOW.sleepg1", "S_STRETCH.sleepg1", -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Sign(CompareItemTexts(c.a, c.b)), c.sign)
            << '"' << c.a << "\" vs \"" << c.b << '"';
        EXPECT_EQ(Sign(CompareItemTexts(c.b, c.a)), -c.sign)
            << '"' << c.b << "\" vs \"" << c.a << '"';
    }
}

} // namespace
