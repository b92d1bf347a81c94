// Reading an address strictly: a typing slip must not send roxu to some other robot.
#include "cli/RobotAddress.h"

namespace {

// Reads the text once from left to right into a local address, which reaches the caller only when
// the whole text has matched.
constexpr int ADDRESS_NUMBERS = 4;
constexpr int MAX_DIGITS = 3;
constexpr int MAX_BYTE = 255;

} // namespace

bool ParseExactAddress(const std::string& text, IpAddress4& address) {
    IpAddress4 parsed{};
    std::size_t pos = 0;
    for (int i = 0; i < ADDRESS_NUMBERS; ++i) {
        if (i > 0) {
            if (pos >= text.size() || text[pos] != '.')
                return false;
            ++pos;
        }
        const std::size_t start = pos;
        int value = 0;
        // Stopping after three digits keeps value at 999 or less; in "1234.5.6.7" the 4 is left
        // where the dot must stand, so the next round refuses it.
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9' &&
               pos - start < MAX_DIGITS) {
            value = value * 10 + (text[pos] - '0');
            ++pos;
        }
        const std::size_t digits = pos - start;
        if (digits == 0 || (digits > 1 && text[start] == '0') || value > MAX_BYTE)
            return false;
        parsed.bytes[i] = static_cast<std::uint8_t>(value);
    }
    if (pos != text.size())
        return false;
    address = parsed;
    return true;
}
