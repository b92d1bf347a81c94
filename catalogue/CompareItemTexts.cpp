// The order of the action list's items: case-insensitive, the blank before letters and digits.
#include "catalogue/CompareItemTexts.h"

namespace {

unsigned char FoldCase(char c) {
    const auto u = static_cast<unsigned char>(c);
    return (u >= 'A' && u <= 'Z') ? static_cast<unsigned char>(u - 'A' + 'a') : u;
}

} // namespace

int CompareItemTexts(const char* a, const char* b) {
    for (;; ++a, ++b) {
        const unsigned char ca = FoldCase(*a);
        const unsigned char cb = FoldCase(*b);
        if (ca != cb || ca == 0)
            return static_cast<int>(ca) - static_cast<int>(cb);
    }
}
