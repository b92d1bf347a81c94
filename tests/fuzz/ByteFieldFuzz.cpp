// Fuzzes the check of an address byte field against a reference that reads the text by hand.
#include "platform/ByteField.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// -1 for a refused field, else its number.
int Reference(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size() && IsBlank(text[i]))
        ++i;
    if (i < text.size() && text[i] == '-')
        return -1;
    const bool plus = i < text.size() && text[i] == '+';
    if (plus)
        ++i;
    const std::size_t digitsFrom = i;
    while (i < text.size() && IsDigit(text[i]))
        ++i;
    const std::string digits = text.substr(digitsFrom, i - digitsFrom);
    while (i < text.size() && IsBlank(text[i]))
        ++i;
    if (digits.empty() || i != text.size())
        return -1;
    // Leading zeros do not count; more than three digits after them is always above 255.
    const std::size_t firstNonZero = digits.find_first_not_of('0');
    if (firstNonZero == std::string::npos) {
        // Zero written with a plus sign reads as no number at all.
        return plus ? -1 : 0;
    }
    const std::string significant = digits.substr(firstNonZero);
    if (significant.size() > 3)
        return -1;
    int n = 0;
    for (char c : significant)
        n = n * 10 + (c - '0');
    return n > 255 ? -1 : n;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    text = text.c_str(); // an edit box's text ends at its first NUL

    const unsigned char before = static_cast<unsigned char>(size * 31 + 7);
    unsigned char value = before;
    const bool accepted = ParseByteField(text.c_str(), value);

    const int want = Reference(text);
    if (accepted != (want >= 0))
        std::abort();
    if (accepted ? value != want : value != before)
        std::abort();
    return 0;
}
