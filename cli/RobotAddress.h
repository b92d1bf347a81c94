// The robot's address as roxu takes it from its command line and its environment.
#pragma once

#include "link/IpAddress4.h"

#include <string>

// Exactly four decimal numbers from 0 to 255 joined by dots, without signs, blanks, leading
// zeros or anything after them. False, and address untouched, for anything else.
bool ParseExactAddress(const std::string& text, IpAddress4& address);
