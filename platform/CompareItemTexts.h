// The order of a sorted list's items, as the platform's sorted list box keeps it, for every
// backend and for whoever needs to know what a sorted list shows.
#pragma once

// A byte of an item's text as the order sees it: an ASCII letter in lower case, every other
// byte as it is.
constexpr unsigned char FoldItemText(char c) {
    const auto u = static_cast<unsigned char>(c);
    return (u >= 'A' && u <= 'Z') ? static_cast<unsigned char>(u - 'A' + 'a') : u;
}

// Negative, zero or positive as a sorts before, with or after b. ASCII letters compare without
// regard to case; every other byte compares by its value, so the blank that opens the
// posture-change prefix sorts before any letter or digit.
constexpr int CompareItemTexts(const char* a, const char* b) {
    for (;; ++a, ++b) {
        const unsigned char ca = FoldItemText(*a);
        const unsigned char cb = FoldItemText(*b);
        if (ca != cb || ca == 0)
            return static_cast<int>(ca) - static_cast<int>(cb);
    }
}
