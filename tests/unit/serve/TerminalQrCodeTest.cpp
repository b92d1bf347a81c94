// The page's address as a QR code on the terminal: the size its version gives, the quiet zone
// and the finder pattern drawn where a camera looks for them.
#include "cli/serve/TerminalQrCode.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

// The lines of text, each split into its characters (UTF-8 sequences kept whole).
std::vector<std::vector<std::string>> Cells(const std::string& text) {
    std::vector<std::vector<std::string>> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> cells;
        for (std::size_t i = 0; i < line.size();) {
            const auto lead = static_cast<unsigned char>(line[i]);
            const std::size_t length = lead < 0x80 ? 1 : lead >= 0xE0 ? 3 : 2;
            cells.push_back(line.substr(i, length));
            i += length;
        }
        lines.push_back(cells);
    }
    return lines;
}

} // namespace

TEST(TerminalQrCode, TheAddressOfThePageWithItsQuietZoneAndFinder) {
    const std::string url =
        "http://192.168.1.20:21080/#key=0123456789abcdef0123456789abcdef0123456789abcdef";
    const auto lines = Cells(TerminalQrCode(url));
    // A square of a QR version's 21, 25, 29, ... modules and 2 of margin a side, two rows of
    // modules a line; small enough for a phone to read off a terminal.
    ASSERT_FALSE(lines.empty());
    const std::size_t side = lines.front().size();
    EXPECT_EQ((side - 4 - 21) % 4, 0u) << side;
    EXPECT_LE(side, 41u);
    ASSERT_EQ(lines.size(), (side + 1) / 2);
    for (const auto& line : lines)
        ASSERT_EQ(line.size(), side);
    // The margin is light all round.
    for (const std::string& cell : lines.front())
        EXPECT_EQ(cell, "\u2588");
    for (const std::string& cell : lines.back())
        EXPECT_EQ(cell, "\u2588");
    for (const auto& line : lines) {
        EXPECT_EQ(line[0], "\u2588");
        EXPECT_EQ(line[1], "\u2588");
        EXPECT_EQ(line[side - 1], "\u2588");
    }
    // Rows 2 and 3 of the top-left finder: its dark top edge, then dark only at its sides.
    const auto& finder = lines[1];
    EXPECT_EQ(finder[2], " ");
    for (std::size_t x = 3; x <= 7; ++x)
        EXPECT_EQ(finder[x], "\u2584") << x;
    EXPECT_EQ(finder[8], " ");
    // The light separator beside it.
    EXPECT_EQ(finder[9], "\u2588");
    EXPECT_TRUE(TerminalQrCode(std::string(4000, 'x')).empty()) << "too long for any version";
}
