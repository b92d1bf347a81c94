// Fuzzes the reading of a value string as a number against a wide-integer reference.
#include "link/RobotLink.h"

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    text = text.c_str(); // a value string ends at its first NUL
    int got = ParseValueText(text.c_str());

    // Reference: skip white space, one sign, digits, saturating at the 32-bit limits.
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
        ++i;
    bool neg = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        neg = text[i++] == '-';
    long long v = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        v = v * 10 + (text[i] - '0');
        if (v > 1LL << 40)
            v = 1LL << 40;
    }
    if (neg)
        v = -v;
    long long want = v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : v;
    if (got != want)
        std::abort();
    return 0;
}
