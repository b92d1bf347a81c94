// The page's address as a QR code on the terminal: the size its version gives, the quiet zone
// and the finder pattern drawn where a camera looks for them.
#include "cli/serve/TerminalQrCode.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr const char* DARK_ON_WHITE = "\x1b[30;107m";
constexpr const char* PLAIN = "\x1b[0m";

// The lines of text, each split into its characters (UTF-8 sequences kept whole); every line
// must set its own colours and give the terminal its own back.
std::vector<std::vector<std::string>> Cells(const std::string& text) {
    std::vector<std::vector<std::string>> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        const std::string open = DARK_ON_WHITE, close = PLAIN;
        EXPECT_EQ(line.rfind(open, 0), 0u) << line;
        EXPECT_EQ(line.size() >= close.size() ? line.substr(line.size() - close.size()) : "", close)
            << line;
        if (line.size() < open.size() + close.size())
            return {};
        line = line.substr(open.size(), line.size() - open.size() - close.size());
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

TEST(TerminalQrCode, TheAddressOfThePageBlackOnWhiteWithItsQuietZoneAndFinder) {
    const std::string url =
        "http://192.168.1.20:21080/#key=0123456789abcdef0123456789abcdef0123456789abcdef";
    const auto lines = Cells(TerminalQrCode(url));
    // A square of a QR version's 21, 25, 29, ... modules and 4 of quiet zone a side, two rows
    // of modules a line; small enough for a phone to read off a terminal.
    ASSERT_FALSE(lines.empty());
    const std::size_t side = lines.front().size();
    EXPECT_EQ((side - 8 - 21) % 4, 0u) << side;
    EXPECT_LE(side, 45u);
    ASSERT_EQ(lines.size(), (side + 1) / 2);
    for (const auto& line : lines)
        ASSERT_EQ(line.size(), side);
    // The quiet zone is the white ground all round: two whole lines above, four columns at
    // each side, and below.
    for (std::size_t y : {std::size_t{0}, std::size_t{1}, lines.size() - 2}) {
        for (const std::string& cell : lines[y])
            EXPECT_EQ(cell, " ") << y;
    }
    for (const auto& line : lines) {
        for (std::size_t x : {std::size_t{0}, std::size_t{3}, side - 4, side - 1})
            EXPECT_EQ(line[x], " ") << x;
    }
    // The top-left finder's first two rows: its dark top edge, then dark only at its sides.
    const auto& finder = lines[2];
    EXPECT_EQ(finder[4], "\u2588");
    for (std::size_t x = 5; x <= 9; ++x)
        EXPECT_EQ(finder[x], "\u2580") << x;
    EXPECT_EQ(finder[10], "\u2588");
    // The light separator beside it.
    EXPECT_EQ(finder[11], " ");
    EXPECT_TRUE(TerminalQrCode(std::string(4000, 'x')).empty()) << "too long for any version";
}
