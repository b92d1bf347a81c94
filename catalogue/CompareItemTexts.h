// The order of the action list's items: case-insensitive, the blank before letters and digits.
#pragma once

// Negative, zero or positive as a sorts before, with or after b. ASCII letters compare without
// regard to case; every other byte compares by its value, so the blank that opens the
// posture-change prefix sorts before any letter or digit.
int CompareItemTexts(const char* a, const char* b);
