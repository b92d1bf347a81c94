// The application object on Qt: its name, its command line and the user's settings.
#include "platform/qt/QtWinApp.h"

#include "platform/ProfileStore.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QString>

namespace {

CWinApp* g_theApp = nullptr;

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

// The organisation level is the registry key; without one the application keeps its
// settings under its own name.
struct SettingsPath {
    std::string organisation;
    std::string application;
};

SettingsPath PathOf(const CWinApp& app) {
    const std::string name = app.m_pszAppName ? app.m_pszAppName : "";
    const std::string company = app.m_pszRegistryKey ? app.m_pszRegistryKey : "";
    return {company.empty() ? name : company, name};
}

} // namespace

std::string CWinApp::GetProfileString(const char* section, const char* entry,
                                      const char* defaultValue) {
    const SettingsPath path = PathOf(*this);
    return plat::ReadProfileText(path.organisation.c_str(), path.application.c_str(), section,
                                 entry)
        .value_or(defaultValue ? defaultValue : "");
}

bool CWinApp::WriteProfileString(const char* section, const char* entry, const char* value) {
    const SettingsPath path = PathOf(*this);
    return plat::WriteProfileText(path.organisation.c_str(), path.application.c_str(), section,
                                  entry, value);
}

void CWinAppImpl::Start(CWinApp& app, const std::vector<std::string>& arguments) {
    if (!app.m_pszAppName) {
        QString file = QCoreApplication::applicationFilePath();
        if (file.isEmpty())
            file = QCoreApplication::arguments().value(0);
        app.m_appName = QFileInfo(file).completeBaseName().toStdString();
        app.m_pszAppName = app.m_appName.c_str();
    }
    app.m_cmdLine.clear();
    for (const std::string& argument : arguments) {
        if (!app.m_cmdLine.empty())
            app.m_cmdLine += ' ';
        app.m_cmdLine += argument;
    }
    app.m_lpCmdLine = app.m_cmdLine.c_str();
}
