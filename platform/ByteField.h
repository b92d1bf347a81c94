// The text check of a byte field: what a dialog's edit box may hold for a number 0 to 255.
#pragma once

// Reads a byte field: blanks and tabs around one decimal number, an optional plus sign,
// no minus sign, 0 to 255. False, and value untouched, otherwise.
bool ParseByteField(const char* text, unsigned char& value);
