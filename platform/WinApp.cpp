// The application object apart from the toolkit: the one instance, its settings path.
#include "platform/WinApp.h"

#include "platform/ProfileSection.h"
#include "platform/ProfileStore.h"
#include "platform/RunSettings.h"

namespace {

// Holds the pointer to the current application object and routes its settings. Reads and writes go
// first to the run's own map if there is one, and otherwise to the user's store under a path built
// from the company and application names. Begin must come before the first use of the settings
// when no name was given to the constructor, since the path is built from the name at each call.
CWinApp* g_theApp = nullptr;

// The organisation level is the registry key; without one the application keeps its
// settings under its own name.
struct SettingsPath {
    std::string organisation;
    std::string application;
};

SettingsPath PathOf(const CWinApp& app) {
    const std::string name = app.m_pszAppName ? app.m_pszAppName : "";
    const std::string company = app.m_pszRegistryKey ? app.m_pszRegistryKey : "";
    // With no company the name fills both levels: "Panel" alone gives Panel, then Panel.
    return {company.empty() ? name : company, name};
}

} // namespace

CWinApp* AfxGetApp() {
    return g_theApp;
}

CWinApp::CWinApp(const char* pszAppName) {
    if (pszAppName) {
        m_appName = pszAppName;
        // The public pointer refers to the member string's own buffer, so it must be set again
        // whenever that string changes.
        m_pszAppName = m_appName.c_str();
    }
    g_theApp = this;
}

CWinApp::~CWinApp() {
    // A later object may have taken the place, and its pointer must stay.
    if (g_theApp == this)
        g_theApp = nullptr;
}

void CWinApp::Begin(const std::string& executableBaseName, const std::string& commandLine) {
    if (!m_pszAppName) {
        m_appName = executableBaseName;
        m_pszAppName = m_appName.c_str();
    }
    m_cmdLine = commandLine;
    m_lpCmdLine = m_cmdLine.c_str();
}

bool CWinApp::InitInstance() {
    return true;
}

void CWinApp::SetRegistryKey(const char* company) {
    // Null becomes an empty string, which the settings path treats as no company.
    m_registryKey = company ? company : "";
    m_pszRegistryKey = m_registryKey.c_str();
}

std::string CWinApp::GetProfileString(const char* section, const char* entry,
                                      const char* defaultValue) {
    // Even an empty map counts here: a missing entry then gives the default, without a look at the
    // user's store.
    if (auto& run = plat::TheRunSettings()) {
        const auto it = run->find({section ? section : "", entry ? entry : ""});
        return it != run->end() ? it->second : defaultValue ? defaultValue : "";
    }
    const SettingsPath path = PathOf(*this);
    // The result is ignored on purpose of the read: whether or not this succeeds, the read follows
    // and falls back to the default.
    plat::PrepareProfileSection(path.organisation.c_str(), path.application.c_str(), section);
    return plat::ReadProfileText(path.organisation.c_str(), path.application.c_str(), section,
                                 entry)
        .value_or(defaultValue ? defaultValue : "");
}

bool CWinApp::WriteProfileString(const char* section, const char* entry, const char* value) {
    if (auto& run = plat::TheRunSettings()) {
        (*run)[{section ? section : "", entry ? entry : ""}] = value ? value : "";
        // The value lives in memory only and is gone when the process ends.
        return true;
    }
    const SettingsPath path = PathOf(*this);
    return plat::WriteProfileText(path.organisation.c_str(), path.application.c_str(), section,
                                  entry, value ? value : "");
}
