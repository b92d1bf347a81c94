// Texts between the layer's UTF-8 and the UTF-16 of the wide Windows functions.
#include "platform/win32/Win32Text.h"

#include "platform/win32/Win32.h"

namespace win32 {

// Converts between UTF-8 and UTF-16 in two passes: the first call only measures, the second fills
// a string of that size. Null or empty input, or a failed measurement, gives an empty string.
std::wstring Wide(const char* text) {
    if (!text || !*text)
        return {};
    const int n = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
    if (n <= 0)
        return {};
    std::wstring out(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text, -1, out.data(), n);
    out.resize(static_cast<size_t>(n - 1));
    return out;
}

std::string Utf8(const wchar_t* text, int length) {
    if (!text || length == 0)
        return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    if (n <= 0)
        return {};
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, length, out.data(), n, nullptr, nullptr);
    // Only with a negative length does n count the closing NUL, so only then is it cut.
    if (length < 0)
        out.resize(static_cast<size_t>(n - 1));
    return out;
}

} // namespace win32
