// The remembered address read as formatted input and written as plain a.b.c.d.
#include <gtest/gtest.h>

#include <string>

#include "link/AddressText.h"

namespace {

// Checks the conversion between address text and four bytes in both directions, ParseAddress by a
// table of texts and AddressText by direct examples. Each row holds the text, whether it parses,
// and the four bytes expected afterwards, for failures as well.
struct ParseCase {
    const char* text;
    bool parsed;
    int a, b, c, d;
};

// Untouched bytes show as 1.1.1.1: a failed parse must leave the address alone.
const ParseCase PARSE_CASES[] = {
    {"192.168.0.7", true, 192, 168, 0, 7},
    {"10.0.1.100", true, 10, 0, 1, 100},
    {"1.2.3", false, 1, 1, 1, 1},
    {"", false, 1, 1, 1, 1},
    {"letters", false, 1, 1, 1, 1},
    {"300.1.2.3", true, 44, 1, 2, 3},
    {"10.0.1.7 and more", true, 10, 0, 1, 7},
    {"10 .0.1.7", false, 1, 1, 1, 1},
    {"-1.0.0.-1", true, 255, 0, 0, 255},
    {" 10. 0.+1.7", true, 10, 0, 1, 7},
    {"10.0.1.", false, 1, 1, 1, 1},
};

TEST(ParseAddress, ReadsFourNumbersAsFormattedInputDoes) {
    for (const ParseCase& c : PARSE_CASES) {
        IpAddress4 address = {{1, 1, 1, 1}};
        EXPECT_EQ(ParseAddress(c.text, address), c.parsed) << '"' << c.text << '"';
        // Numbers out of range are not refused but keep their low eight bits: 300 becomes 44 and
        // -1 becomes 255.
        EXPECT_EQ(address.bytes[0], c.a) << c.text;
        EXPECT_EQ(address.bytes[1], c.b) << c.text;
        EXPECT_EQ(address.bytes[2], c.c) << c.text;
        EXPECT_EQ(address.bytes[3], c.d) << c.text;
    }
}

TEST(ParseAddress, SurvivesVeryLongText) {
    // A single number far beyond any integer type, with no dots, so it must fail without harm.
    std::string digits(100000, '9');
    IpAddress4 address = {{1, 1, 1, 1}};
    EXPECT_FALSE(ParseAddress(digits.c_str(), address));
    // Text after the fourth number is ignored, however long.
    const std::string tail = "1.2.3.4" + std::string(100000, 'x');
    EXPECT_TRUE(ParseAddress(tail.c_str(), address));
    EXPECT_EQ(address.bytes[3], 4);
}

TEST(AddressText, WritesPlainDecimalWithoutPadding) {
    EXPECT_EQ(AddressText({{10, 0, 1, 100}}), "10.0.1.100");
    EXPECT_EQ(AddressText({{255, 255, 255, 255}}), "255.255.255.255");
    EXPECT_EQ(AddressText({{0, 0, 0, 0}}), "0.0.0.0");
}

} // namespace
