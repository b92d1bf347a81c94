// The application object on Win32: its name, its command line and settings in the registry.
#include "platform/win32/Win32.h"

#include "platform/ProfileStore.h"
#include "platform/win32/Win32ProfileStore.h"
#include "platform/win32/Win32WinApp.h"

namespace {

CWinApp* g_theApp = nullptr;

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

CWinApp* AfxGetApp() {
    return g_theApp;
}

CWinApp::CWinApp(const char* pszAppName) {
    if (pszAppName) {
        m_appName = pszAppName;
        m_pszAppName = m_appName.c_str();
    }
    g_theApp = this;
}

CWinApp::~CWinApp() {
    if (g_theApp == this)
        g_theApp = nullptr;
}

bool CWinApp::InitInstance() {
    return true;
}

void CWinApp::SetRegistryKey(const char* company) {
    m_registryKey = company ? company : "";
    m_pszRegistryKey = m_registryKey.c_str();
}

namespace {

// Without a registry key the application keeps its settings under its own name.
const char* OrganisationOf(const CWinApp& app) {
    if (app.m_pszRegistryKey && *app.m_pszRegistryKey)
        return app.m_pszRegistryKey;
    return app.m_pszAppName ? app.m_pszAppName : "";
}

const char* ApplicationOf(const CWinApp& app) {
    return app.m_pszAppName ? app.m_pszAppName : "";
}

} // namespace

std::string CWinApp::GetProfileString(const char* section, const char* entry,
                                      const char* defaultValue) {
    // Reading makes the keys down to the section, so that they exist after any run.
    plat::CreateProfileSection(OrganisationOf(*this), ApplicationOf(*this), section);
    const std::optional<std::string> text =
        plat::ReadProfileText(OrganisationOf(*this), ApplicationOf(*this), section, entry);
    return text ? *text : std::string(defaultValue ? defaultValue : "");
}

bool CWinApp::WriteProfileString(const char* section, const char* entry, const char* value) {
    return plat::WriteProfileText(OrganisationOf(*this), ApplicationOf(*this), section, entry,
                                  value ? value : "");
}

void CWinAppImpl::Start(CWinApp& app, const std::string& commandLine) {
    if (!app.m_pszAppName) {
        app.m_appName = ModuleBaseName();
        app.m_pszAppName = app.m_appName.c_str();
    }
    app.m_cmdLine = commandLine;
    app.m_lpCmdLine = app.m_cmdLine.c_str();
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
