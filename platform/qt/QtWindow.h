// The Qt side of the program's windows: which widget stands behind a CWnd, and its controls.
#pragma once

#include <QIcon>
#include <QPointer>
#include <QWidget>

#include "platform/WndImpl.h"

class QtWndImpl : public CWndImpl {
public:
    // owned: the window goes with the impl (dialogs); controls bound by id belong to their
    // dialog and are only looked at.
    QtWndImpl(QWidget* widget, bool owned);
    ~QtWndImpl() override;

    QWidget* Widget() const { return m_widget; }

    bool Exists() const override { return m_widget; }
    std::unique_ptr<CWndImpl> BindControl(int id) const override;

private:
    std::unique_ptr<TimerTicks> NewTimer(CWnd& owner, unsigned id, unsigned periodMs) override;
    void ShowIcon(bool big) override;

    QPointer<QWidget> m_widget;
    bool m_owned;
};

// What an HICON is on Qt.
struct IconHandle {
    QIcon icon;
};

// The widget of a window, or nullptr when it has none.
QWidget* WidgetOf(const CWnd& wnd);
// A control of a window by its template id, or nullptr.
QWidget* ControlOf(const CWnd& wnd, int id);
// The object name under which a control with that id is found (tests use it too).
QString ControlObjectName(int id);
// The template style of a control, kept on its widget.
unsigned long ControlStyle(const QWidget* control);
void SetControlStyle(QWidget* control, unsigned long style);
// The window of the innermost modal run: a message box, or a dialog in DoModal; nullptr
// when none runs.
QWidget* ActiveModalWindow();
// Centres the window's whole frame on its owner, or on the screen's work area when it has
// none on the screen.
void CentreWindow(QWidget* window);
