// Reading and writing the remembered address in its "%d.%d.%d.%d" form.
#include "link/AddressText.h"

#include <cstdio>

namespace {
constexpr const char* ADDRESS_FORMAT = "%d.%d.%d.%d";
constexpr int ADDRESS_NUMBERS = 4;
constexpr unsigned BYTE_MASK = 0xFF;
} // namespace

bool ParseAddress(const char* text, IpAddress4& address) {
    if (!text)
        return false;
    int n[ADDRESS_NUMBERS];
    if (std::sscanf(text, ADDRESS_FORMAT, &n[0], &n[1], &n[2], &n[3]) != ADDRESS_NUMBERS) {
        return false;
    }
    for (int i = 0; i < ADDRESS_NUMBERS; ++i) {
        address.bytes[i] = static_cast<unsigned char>(static_cast<unsigned>(n[i]) & BYTE_MASK);
    }
    return true;
}

void FormatAddress(const IpAddress4& address, char (&text)[ADDRESS_TEXT_SIZE]) {
    std::snprintf(text, sizeof text, ADDRESS_FORMAT, address.bytes[0], address.bytes[1],
                  address.bytes[2], address.bytes[3]);
}
