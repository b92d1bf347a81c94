// The program's entry point on Qt: set up the toolkit, then hand the run to the application.
#include <QApplication>
#include <string>
#include <vector>

#include "platform/qt/QtWinApp.h"

int main(int argc, char** argv) {
    QApplication qtApp(argc, argv);
    // Every window runs its own modal loop; closing one must not end the program.
    QApplication::setQuitOnLastWindowClosed(false);

    CWinApp* app = AfxGetApp();
    if (!app)
        return 0;
    // Qt has taken its own options out of argv by now.
    std::vector<std::string> arguments(argv + 1, argv + argc);
    CWinAppImpl::Start(*app, arguments);
    if (!app->InitInstance())
        return 0;
    return QApplication::exec();
}
