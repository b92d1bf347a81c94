// The program's entry point on Qt: set up the toolkit, then hand the run to the application.
#include <QApplication>
#include <string>
#include <vector>

#include "platform/qt/QtWinApp.h"

int main(int argc, char** argv) {
    // The command line as the user gave it: Qt takes its own options (-style and the word
    // after it, -platform, ...) out of argv, and a switch of the program may hide among them.
    std::vector<std::string> arguments(argv + 1, argv + argc);
    QApplication qtApp(argc, argv);
    // Every window runs its own modal loop; closing one must not end the program.
    QApplication::setQuitOnLastWindowClosed(false);

    CWinApp* app = AfxGetApp();
    if (!app)
        return 0;
    CWinAppImpl::Start(*app, arguments);
    if (!app->InitInstance())
        return 0;
    return QApplication::exec();
}
