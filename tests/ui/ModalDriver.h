// Drives modal dialogs from inside their own loop, and closes the message boxes they raise.
#pragma once

#include <QApplication>
#include <QMessageBox>
#include <QSettings>
#include <QString>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>

#include "platform/Dialog.h"
#include "platform/WinApp.h"
#include <optional>

class QAbstractItemView;
class QWidget;

// Closes every message box that opens while it lives, with OK, and notes what each said.
class MessageBoxWatcher {
public:
    MessageBoxWatcher();
    struct Seen {
        QString text;
        QString title;
        QMessageBox::Icon icon;
    };
    QList<Seen> seen;

private:
    QTimer m_timer;
};

// Result a modal run ends with when the script got stuck.
constexpr int STUCK_RESULT = -99;

// Runs dlg modally; once its window is active, with a focus widget, script runs inside the
// modal loop. A run that does not end by itself is ended with STUCK_RESULT after a while.
int RunModal(CDialog& dlg, const std::function<void(QWidget* window)>& script);

// Runs a script inside the modal loop of the window with that title, once it is active with
// a focus widget, and ends every modal window when the run gets stuck. It must live until
// the code that opens the window has returned; then ran and stuck tell how it went.
class ModalScript {
public:
    ModalScript(const QString& title, std::function<void(QWidget* window)> script);
    bool ran = false;
    bool stuck = false;

private:
    QTimer m_poll;
    QTimer m_guard;
};

// Clicks the push button with that control id in the window, as the mouse would end a click.
void ClickButton(QWidget* window, int id);

// The key goes where the user's would: to the widget that has the keyboard focus.
void PressKey(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);

// A list control as the user sees it: its rows, their texts, the selected row (-1 for none),
// and a click on a row, scrolled into view first.
int RowCount(const QAbstractItemView* list);
QString RowText(const QAbstractItemView* list, int row);
int SelectedRow(const QAbstractItemView* list);
void ClickRow(QAbstractItemView* list, int row);

// Waits until the dialog window is active again and its focus is on the control with id.
bool WaitForFocusOn(QWidget* window, int id);

// The main() of a test program: one QApplication that stays when its windows close, settings
// in a throwaway folder, and, when appName is given, an application object of that name (the
// caption of every message box). Flow tests give none: they make the program's own.
template <class Test> int RunQtTestMain(int argc, char** argv, const char* appName = nullptr) {
    QApplication qtApp(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    QTemporaryDir profile;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, profile.path());
    std::optional<CWinApp> app;
    if (appName)
        app.emplace(appName);
    Test test;
    return QTest::qExec(&test, argc, argv);
}
