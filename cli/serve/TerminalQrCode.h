// A QR code drawn with block characters, for a phone's camera to read off the terminal.
#pragma once

#include <string>

// Lines of text (two rows of modules a line), dark modules drawn in black on a white ground
// that each line sets itself, with the 4-module quiet zone around; empty when the text cannot
// be encoded.
std::string TerminalQrCode(const std::string& text);
