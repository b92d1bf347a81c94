// Message boxes on Qt: a warning box with OK, captioned with the application name.
#include <QApplication>
#include <QMessageBox>

#include "platform/MessageBox.h"
#include "platform/WinApp.h"
#include "platform/qt/QtDialogWidget.h"
#include "platform/qt/QtWindow.h"
#include "platform/qt/QtWindowManager.h"

namespace {

// The main window while one is registered; otherwise the window that is running modally.
QWidget* Owner() {
    if (CWinApp* app = AfxGetApp(); app && app->m_pMainWnd) {
        if (QWidget* w = WidgetOf(*app->m_pMainWnd))
            return w;
    }
    return ActiveModalWindow();
}

} // namespace

int AfxMessageBox(const char* text, unsigned) {
    const CWinApp* app = AfxGetApp();
    const QString caption = QString::fromUtf8(app && app->m_pszAppName ? app->m_pszAppName : "");
    QWidget* owner = Owner();
    QMessageBox box(QMessageBox::Warning, caption, QString::fromUtf8(text ? text : ""),
                    QMessageBox::Ok, owner);
    if (owner) {
        box.exec();
        return IDOK;
    }
    // A box that no window of the program owns (before the first dialog, after the last) is
    // a window of its own, in the task bar like any other, centred with its frame. QMessageBox
    // makes itself a dialog again when its modality is set, so that comes first.
    box.setWindowModality(Qt::NonModal);
    box.setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                       Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    FrameRequest frame;
    frame.caption = frame.movable = frame.windowMenu = frame.closeBox = true;
    ApplyFrameRequest(&box, frame);
    box.adjustSize();
    CentreWindow(&box);
    RunOwnModalLoop(&box);
    return IDOK;
}
