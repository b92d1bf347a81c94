// The application object on Qt: its name, its command line and settings kept by QSettings.
#include "platform/qt/QtWinApp.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSettings>
#include <QString>
#include <QVariant>

namespace {

CWinApp* g_theApp = nullptr;

QString Utf8(const char* text) {
    return QString::fromUtf8(text ? text : "");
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

// The organisation level is the registry key; without one the application keeps its
// settings under its own name.
struct SettingsPath {
    QString organisation;
    QString application;
};

SettingsPath PathOf(const CWinApp& app) {
    const QString name = Utf8(app.m_pszAppName);
    const QString company = Utf8(app.m_pszRegistryKey);
    return {company.isEmpty() ? name : company, name};
}

} // namespace

std::string CWinApp::GetProfileString(const char* section, const char* entry,
                                      const char* defaultValue) {
    const std::string fallback = defaultValue ? defaultValue : "";
    const SettingsPath path = PathOf(*this);
    QSettings settings(QSettings::NativeFormat, QSettings::UserScope, path.organisation,
                       path.application);
    settings.setFallbacksEnabled(false);
    if (settings.status() != QSettings::NoError)
        return fallback;
    settings.beginGroup(Utf8(section));
    const QVariant value = settings.value(Utf8(entry));
    // Only a string counts: lists, byte arrays and other variants read as no value.
    if (!value.isValid() || value.typeId() != QMetaType::QString)
        return fallback;
    return value.toString().toStdString();
}

bool CWinApp::WriteProfileString(const char* section, const char* entry, const char* value) {
    const SettingsPath path = PathOf(*this);
    QSettings settings(QSettings::NativeFormat, QSettings::UserScope, path.organisation,
                       path.application);
    settings.setFallbacksEnabled(false);
    settings.beginGroup(Utf8(section));
    settings.setValue(Utf8(entry), Utf8(value));
    settings.endGroup();
    settings.sync();
    return settings.status() == QSettings::NoError;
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
