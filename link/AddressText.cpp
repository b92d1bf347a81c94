// Reading and writing the remembered address in its "%d.%d.%d.%d" form, and the strict reading
// of an address typed on a command line.
#include "link/AddressText.h"

#include <cstdint>
#include <cstdio>

namespace {
// Turns four address bytes into dotted text and back, with two readers of different strictness.
// One leans on sscanf and masks what it gets; the other walks the characters itself and fills a
// local copy, handing it over only once the whole text has passed.
constexpr const char* ADDRESS_FORMAT = "%d.%d.%d.%d";
constexpr int ADDRESS_NUMBERS = 4;
constexpr unsigned BYTE_MASK = 0xFF;
constexpr int MAX_DIGITS = 3;
constexpr int MAX_BYTE = 255;
// The longest text, 255.255.255.255, and its NUL.
constexpr std::size_t ADDRESS_TEXT_SIZE = 16;
} // namespace

bool ParseAddress(const char* text, IpAddress4& address) {
    if (!text)
        return false;
    int n[ADDRESS_NUMBERS];
    if (std::sscanf(text, ADDRESS_FORMAT, &n[0], &n[1], &n[2], &n[3]) != ADDRESS_NUMBERS) {
        return false;
    }
    for (int i = 0; i < ADDRESS_NUMBERS; ++i) {
        // The mask wraps out-of-range numbers instead of rejecting them: 256 becomes 0 and -1
        // becomes 255.
        address.bytes[i] = static_cast<unsigned char>(static_cast<unsigned>(n[i]) & BYTE_MASK);
    }
    return true;
}

std::string AddressText(const IpAddress4& address) {
    char text[ADDRESS_TEXT_SIZE];
    std::snprintf(text, sizeof text, ADDRESS_FORMAT, address.bytes[0], address.bytes[1],
                  address.bytes[2], address.bytes[3]);
    return text;
}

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
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9' &&
               pos - start < MAX_DIGITS) {
            value = value * 10 + (text[pos] - '0');
            ++pos;
        }
        const std::size_t digits = pos - start;
        // A lone 0 passes but 01 does not. The digit cap keeps value at 999 or below, so 256 to
        // 999 are turned down here, while a fourth digit stays unread and fails the dot check or
        // the final end check.
        if (digits == 0 || (digits > 1 && text[start] == '0') || value > MAX_BYTE)
            return false;
        parsed.bytes[i] = static_cast<std::uint8_t>(value);
    }
    if (pos != text.size())
        return false;
    address = parsed;
    return true;
}
