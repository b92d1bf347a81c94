// Fuzzes the reading of the remembered address against a reference of "%d.%d.%d.%d" input.
#include "link/AddressText.h"

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// What formatted input makes of text with that format: the four numbers, and whether each
// fits an int (beyond that the value a conversion stores is the C library's own affair).
struct Reference {
    bool parsed = false;
    long long numbers[4] = {};
    bool fits[4] = {};
};

bool IsSpace(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

Reference Read(const std::string& text) {
    Reference r;
    std::size_t i = 0;
    for (int k = 0; k < 4; ++k) {
        // The dot of the format matches only itself: no blank may stand before it.
        if (k > 0) {
            if (i >= text.size() || text[i] != '.')
                return r;
            ++i;
        }
        while (i < text.size() && IsSpace(text[i]))
            ++i;
        bool negative = false;
        if (i < text.size() && (text[i] == '+' || text[i] == '-'))
            negative = text[i++] == '-';
        if (i >= text.size() || !IsDigit(text[i]))
            return r;
        // Past this bound the number no longer fits an int, whatever digits follow.
        constexpr long long LIMIT = 1LL << 40;
        long long v = 0;
        for (; i < text.size() && IsDigit(text[i]); ++i) {
            v = v * 10 + (text[i] - '0');
            if (v > LIMIT)
                v = LIMIT;
        }
        if (negative)
            v = -v;
        r.numbers[k] = v;
        r.fits[k] = v >= INT_MIN && v <= INT_MAX;
    }
    r.parsed = true;
    return r;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    text = text.c_str(); // the stored text ends at its first NUL

    // The address starts as a pattern of the input, so an unwanted write shows.
    const std::uint8_t before[4] = {static_cast<std::uint8_t>(size), 0xA5,
                                    static_cast<std::uint8_t>(size * 7 + 1), 0x5A};
    IpAddress4 address = {{before[0], before[1], before[2], before[3]}};
    const bool parsed = ParseAddress(text.c_str(), address);

    const Reference want = Read(text);
    if (parsed != want.parsed)
        std::abort();
    for (int k = 0; k < 4; ++k) {
        if (!want.parsed) {
            if (address.bytes[k] != before[k])
                std::abort();
        } else if (want.fits[k]) {
            // The low eight bits, as two's complement gives them for negative numbers.
            const long long low = ((want.numbers[k] % 256) + 256) % 256;
            if (address.bytes[k] != low)
                std::abort();
        }
    }
    return 0;
}
