// An address typed on roxu's command line, checked as the panel's address dialog checks its
// four boxes.
#pragma once

#include "link/IpAddress4.h"

#include <string>

// The text up to each of the first three dots goes into a box of its own, the rest into the
// fourth; each box must pass the dialog's byte-field check. On failure: false, field is the
// first failing box (0 to 3) and address is untouched.
bool ReadDialogAddress(const std::string& text, IpAddress4& address, int& field);
