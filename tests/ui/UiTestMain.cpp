// Runs the dialog tests in one QApplication, with settings kept in a throwaway folder.
#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>

#include "UiTests.h"
#include "platform/WinApp.h"

namespace {
// The application name, and so the caption of every message box, in these tests.
constexpr const char* TEST_APP_NAME = "roxu-ui-tests";
} // namespace

int main(int argc, char** argv) {
    QApplication qtApp(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    QTemporaryDir profile;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, profile.path());
    CWinApp app(TEST_APP_NAME);

    int failures = 0;
    failures += RunAddressDlgTests(argc, argv);
    failures += RunSearchingDlgTests(argc, argv);
    failures += RunPanelLayerTests(argc, argv);
    failures += RunListKeysTests(argc, argv);
    return failures == 0 ? 0 : 1;
}
