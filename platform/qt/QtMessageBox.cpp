// Message boxes on Qt: a warning box with OK, captioned with the application name.
#include <QApplication>
#include <QMessageBox>

#include "platform/DialogTemplate.h"
#include "platform/MessageBox.h"
#include "platform/WinApp.h"
#include "platform/qt/QtWindow.h"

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
    QMessageBox box(QMessageBox::Warning, caption, QString::fromUtf8(text ? text : ""),
                    QMessageBox::Ok, Owner());
    box.exec();
    return IDOK;
}

int AfxMessageBox(unsigned idPrompt, unsigned type) {
    const char* text = FindStringResource(idPrompt);
    if (!text)
        return 0;
    return AfxMessageBox(text, type);
}
