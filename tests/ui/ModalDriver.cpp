// Modal dialogs under test: scripts queued before the modal loop, and a guard against hangs.
#include "ModalDriver.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QDialog>
#include <QTest>

#include "platform/qt/QtWindow.h"

namespace {
// The activation wait is shorter than the stuck limit, so a dialog that never becomes active gets
// its own warning before the guard ends the run.
constexpr int WATCH_INTERVAL_MS = 10;
constexpr int WAIT_LIMIT_MS = 5000;
constexpr int STUCK_LIMIT_MS = 20000;
} // namespace

MessageBoxWatcher::MessageBoxWatcher() {
    // Polling lets the handler fire inside the box's own modal loop. A box already clicked is
    // hidden, so the visibility test keeps it from being noted twice.
    QObject::connect(&m_timer, &QTimer::timeout, [this] {
        auto* box = qobject_cast<QMessageBox*>(ActiveModalWindow());
        if (!box || !box->isVisible())
            return;
        seen.append({box->text(), box->windowTitle(), box->icon()});
        box->button(QMessageBox::Ok)->click();
    });
    m_timer.start(WATCH_INTERVAL_MS);
}

// The script is queued before DoModal, so it first runs when the dialog's loop takes events.
// Capturing by reference works because DoModal blocks until the run is over. A script that returns
// without ending the dialog, as a failed QTRY_VERIFY makes it do, leaves that to the guard.
int RunModal(CDialog& dlg, const std::function<void(QWidget* window)>& script) {
    QTimer::singleShot(0, [&dlg, &script] {
        const bool ready = QTest::qWaitFor(
            [&dlg] {
                QWidget* w = WidgetOf(dlg);
                // A message box on top of the dialog fails this test, and without a focus widget
                // PressKey would have no target.
                return w && ActiveModalWindow() == w && w->isActiveWindow() &&
                       QApplication::focusWidget();
            },
            WAIT_LIMIT_MS);
        if (ready)
            script(WidgetOf(dlg));
        else
            qWarning("the dialog never became active");
    });
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [&dlg] {
        qWarning("the modal run got stuck; ending it");
        // Boxes go first: each runs a loop nested in the dialog's, and DoModal cannot return until
        // those have ended.
        while (auto* box = qobject_cast<QMessageBox*>(ActiveModalWindow()))
            box->done(0);
        dlg.EndDialog(STUCK_RESULT);
    });
    guard.start(STUCK_LIMIT_MS);
    return dlg.DoModal();
}

ModalScript::ModalScript(const QString& title, std::function<void(QWidget* window)> script) {
    // Polled rather than waited for, so that a message box opened before the window (and
    // closed by a MessageBoxWatcher) can end its own loop meanwhile.
    QObject::connect(&m_poll, &QTimer::timeout, [this, title, script] {
        QWidget* w = ActiveModalWindow();
        if (!w || w->windowTitle() != title || !w->isActiveWindow() ||
            !QApplication::focusWidget()) {
            return;
        }
        // Stopped before the script runs, since a script that waits processes events and the poll
        // would start it again.
        m_poll.stop();
        ran = true;
        script(w);
    });
    m_poll.start(WATCH_INTERVAL_MS);
    m_guard.setSingleShot(true);
    QObject::connect(&m_guard, &QTimer::timeout, [this] {
        qWarning("the modal run got stuck; ending it");
        stuck = true;
        m_poll.stop();
        // Modal windows can be stacked, so each pass takes the one now on top; the bound ends the
        // loop if a dialog refuses to close.
        for (int i = 0; i < 10; ++i) {
            QWidget* m = ActiveModalWindow();
            if (auto* box = qobject_cast<QMessageBox*>(m))
                box->done(0);
            else if (auto* dialog = qobject_cast<QDialog*>(m))
                dialog->reject();
        }
    });
    m_guard.start(STUCK_LIMIT_MS);
}

void PressKey(Qt::Key key, Qt::KeyboardModifiers modifiers) {
    // Looked up at each press, so a key after Tab goes to the newly focused widget.
    QWidget* target = QApplication::focusWidget();
    if (!target) {
        qWarning("no widget has the focus");
        return;
    }
    QTest::keyClick(target, key, modifiers);
}

bool WaitForFocusOn(QWidget* window, int id) {
    return QTest::qWaitFor(
        [window, id] {
            QWidget* f = QApplication::focusWidget();
            return window->isActiveWindow() && f && f->objectName() == ControlObjectName(id);
        },
        WAIT_LIMIT_MS);
}

void ClickButton(QWidget* window, int id) {
    if (auto* button = window->findChild<QAbstractButton*>(ControlObjectName(id)))
        button->click();
    else
        qWarning("no button %d", id);
}

int RowCount(const QAbstractItemView* list) {
    return list->model()->rowCount();
}

QString RowText(const QAbstractItemView* list, int row) {
    return list->model()->index(row, 0).data().toString();
}

int SelectedRow(const QAbstractItemView* list) {
    // Reads the selection, not the current index, which can sit on an unselected row.
    const QModelIndexList rows = list->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

void ClickRow(QAbstractItemView* list, int row) {
    const QModelIndex index = list->model()->index(row, 0);
    // Scrolling comes first because visualRect is relative to the viewport, and a row out of view
    // would put the click outside it.
    list->scrollTo(index);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                      list->visualRect(index).center());
}
