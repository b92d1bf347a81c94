// The Qt side of the program's windows: which widget stands behind a CWnd, and its controls.
#pragma once

#include <QPointer>
#include <QWidget>

#include "platform/Wnd.h"

class CWndImpl {
public:
    // owned: the window goes with the impl (dialogs); controls bound by id belong to their
    // dialog and are only looked at.
    CWndImpl(QWidget* widget, bool owned) : m_widget(widget), m_owned(owned) {}
    virtual ~CWndImpl();
    CWndImpl(const CWndImpl&) = delete;
    CWndImpl& operator=(const CWndImpl&) = delete;

    QWidget* Widget() const { return m_widget; }

private:
    QPointer<QWidget> m_widget;
    bool m_owned;
};

// The widget of a window, or nullptr when it has none.
QWidget* WidgetOf(const CWnd& wnd);
// A control of a window by its template id, or nullptr.
QWidget* ControlOf(const CWnd& wnd, int id);
// The object name under which a control with that id is found (tests use it too).
QString ControlObjectName(int id);
