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
#include "app/RobotApp.h"
#include "platform/qt/QtWinApp.h"
#include "platform/qt/QtWindow.h"
#include "res/ControlPanelIds.h"
#include "res/Resource.h"

namespace {
constexpr const char* ADDRESS_TITLE = "Enter ROXU's IP Address";
constexpr const char* PANEL_TITLE = "ROXU VMB-7 Action Player";
constexpr int ADDRESS_BYTES[] = {IDC_ADDRESS_BYTE1, IDC_ADDRESS_BYTE2, IDC_ADDRESS_BYTE3,
                                 IDC_ADDRESS_BYTE4};

// The active modal window with that title once it has the focus, or nullptr.
QWidget* ActiveWithFocus(const char* title) {
    QWidget* w = QApplication::activeModalWidget();
    return w && w->windowTitle() == title && w->isActiveWindow() && QApplication::focusWidget()
               ? w
               : nullptr;
}
} // namespace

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
    QTimer addressTimer;
    QObject::connect(&addressTimer, &QTimer::timeout, [&] {
        QWidget* w = ActiveWithFocus(ADDRESS_TITLE);
        if (!w)
            return;
        addressTimer.stop();
        for (int i = 0; i < 4; ++i)
            w->findChild<QLineEdit*>(ControlObjectName(ADDRESS_BYTES[i]))->setText(robot[i]);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    });
    addressTimer.start(bench::PROBE_INTERVAL_MS);

    bench::ProbeUntilReady([] { return ActiveWithFocus(PANEL_TITLE) != nullptr; },
                           [] {
                               ActiveWithFocus(PANEL_TITLE)
                                   ->findChild<QPushButton*>(ControlObjectName(IDC_QUIT))
                                   ->click();
                           });
    app.InitInstance();
    return 0;
}
