// The remembered address as text: read leniently, written as four plain decimal numbers.
#pragma once

#include "link/IpAddress4.h"

// "%d.%d.%d.%d" read as formatted input does: blanks and a sign before each number, no blank
// before a dot, anything after the fourth number ignored, each number cut to its low eight
// bits. False, and address untouched, unless all four numbers convert.
bool ParseAddress(const char* text, IpAddress4& address);

// The longest text, 255.255.255.255, and its NUL.
constexpr int ADDRESS_TEXT_SIZE = 16;

// Writes the four bytes as "a.b.c.d", each 0 to 255 without leading zeros.
void FormatAddress(const IpAddress4& address, char (&text)[ADDRESS_TEXT_SIZE]);
