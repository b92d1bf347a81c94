// Texts between the layer's UTF-8 and the UTF-16 that the wide Windows functions take.
#pragma once

#include <string>

namespace win32 {
std::wstring Wide(const char* text);
// length in wchar_t, or -1 for a NUL-terminated text.
std::string Utf8(const wchar_t* text, int length = -1);
} // namespace win32
