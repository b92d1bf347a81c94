// The application object on Qt: its name and its command line, as Qt has them.
#include "platform/qt/QtWinApp.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QString>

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
