// The application object on Win32: its name from the executable file, and its command line.
#include "platform/win32/Win32.h"

#include "platform/win32/Win32WinApp.h"

namespace {

// The base name of the executable file: no folder, no extension.
std::string ModuleBaseName() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0)
            return {};
        if (n < path.size()) {
            path.resize(n);
            break;
        }
        path.resize(path.size() * 2);
    }
    const size_t slash = path.find_last_of(L"\\/:");
    std::wstring name = slash == std::wstring::npos ? path : path.substr(slash + 1);
    const size_t dot = name.find_last_of(L'.');
    if (dot != std::wstring::npos && dot > 0)
        name.resize(dot);
    return win32::Utf8(name.c_str());
}

} // namespace

void CWinAppImpl::Start(CWinApp& app, const std::string& commandLine) {
    app.Begin(ModuleBaseName(), commandLine);
}

std::string CWinAppImpl::ProcessArguments() {
    const wchar_t* p = ::GetCommandLineW();
    if (!p)
        return {};
    // The program's name ends at the closing quote or at the first blank.
    if (*p == L'"') {
        ++p;
        while (*p && *p != L'"')
            ++p;
        if (*p == L'"')
            ++p;
    } else {
        while (*p && *p != L' ' && *p != L'\t')
            ++p;
    }
    while (*p == L' ' || *p == L'\t')
        ++p;
    return win32::Utf8(p);
}
