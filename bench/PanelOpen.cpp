// The whole program flow up to a control panel that takes input, against the robot whose
// address is the first argument; then Quit.
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "BenchProbe.h"
#include "FlowDriver.h"
#include "app/RobotApp.h"
#include "platform/qt/QtWinApp.h"
#include "platform/qt/QtWindow.h"
#include "res/ControlPanelIds.h"
#include "res/Resource.h"

namespace {} // namespace

int main(int argc, char** argv) {
    QApplication qtApp(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    const QStringList robot = QString(argc > 1 ? argv[1] : "").split('.');
    if (robot.size() != 4)
        return 2;
    // The remembered address goes to a throwaway profile, never to the user's own.
    QTemporaryDir profile;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, profile.path());
    CRobotApp app;
    CWinAppImpl::Start(app, {});

    // The address dialog: type the robot's address and press Enter.
    bench::AnswerAddressDialog(robot);

    bench::ProbeUntilReady([] { return bench::ActiveWithFocus(bench::PANEL_TITLE) != nullptr; },
                           [] {
                               bench::ActiveWithFocus(bench::PANEL_TITLE)
                                   ->findChild<QPushButton*>(ControlObjectName(IDC_QUIT))
                                   ->click();
                           });
    app.InitInstance();
    return 0;
}
