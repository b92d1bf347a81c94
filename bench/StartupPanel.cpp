// The panel's start-up up to an address dialog that takes input, then Escape.
#include <QApplication>
#include <QDialog>

#include "BenchProbe.h"
#include "app/RobotApp.h"
#include "platform/qt/QtWinApp.h"
#include "platform/qt/QtWindow.h"

int main(int argc, char** argv) {
    QApplication qtApp(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    CRobotApp app;
    CWinAppImpl::Start(app, {});
    bench::ProbeUntilReady(
        [] {
            QWidget* w = ActiveModalWindow();
            return w && w->isActiveWindow() && QApplication::focusWidget();
        },
        [] { qobject_cast<QDialog*>(ActiveModalWindow())->reject(); });
    app.InitInstance();
    return 0;
}
