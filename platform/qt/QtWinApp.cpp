// The application object on Qt: its name and its command line, as Qt has them.
#include "platform/qt/QtWinApp.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QString>

namespace {

// The executable's file name without its folder and extension, as Qt has it.
std::string ExecutableBaseName() {
    QString file = QCoreApplication::applicationFilePath();
    if (file.isEmpty())
        file = QCoreApplication::arguments().value(0);
    return QFileInfo(file).completeBaseName().toStdString();
}

} // namespace

void CWinAppImpl::Start(CWinApp& app, const std::vector<std::string>& arguments) {
    std::string commandLine;
    for (const std::string& argument : arguments) {
        if (!commandLine.empty())
            commandLine += ' ';
        commandLine += argument;
    }
    // Only an application made without a name needs the executable's.
    app.Begin(app.m_pszAppName ? std::string() : ExecutableBaseName(), commandLine);
}
