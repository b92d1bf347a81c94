// The text check of a byte field, apart from any dialog so that it can be tried on its own.
#include "platform/ByteField.h"

namespace {

constexpr unsigned BYTE_MAX_VALUE = 255;

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

} // namespace

bool ParseByteField(const char* text, unsigned char& value) {
    const char* p = text;
    while (IsBlank(*p))
        ++p;
    const char first = *p;
    if (first == '-')
        return false;
    if (*p == '+')
        ++p;
    // Counting stops just above the range, so any number of digits is safe.
    unsigned number = 0;
    for (; IsDigit(*p); ++p) {
        if (number <= BYTE_MAX_VALUE)
            number = number * 10 + static_cast<unsigned>(*p - '0');
    }
    // Nothing read (no digits, or a sign alone) counts as no number at all.
    if (number == 0 && first != '0')
        return false;
    while (IsBlank(*p))
        ++p;
    if (*p != '\0')
        return false;
    if (number > BYTE_MAX_VALUE)
        return false;
    value = static_cast<unsigned char>(number);
    return true;
}
