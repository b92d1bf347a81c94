// Windows on Qt: the widget behind a CWnd, its text, its controls, showing and painting it.
#include "platform/qt/QtWindow.h"

#include <QAbstractButton>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QThread>
#include <QWindow>

namespace {

// How long UpdateWindow waits for the window system to put a new window on the screen.
constexpr int EXPOSE_WAIT_LIMIT_MS = 2000;
constexpr int EXPOSE_POLL_MS = 5;

QString Utf8(const char* text) { return QString::fromUtf8(text ? text : ""); }

QString TextOf(const QWidget* w) {
    if (auto* edit = qobject_cast<const QLineEdit*>(w)) return edit->text();
    if (auto* label = qobject_cast<const QLabel*>(w)) return label->text();
    if (auto* button = qobject_cast<const QAbstractButton*>(w)) return button->text();
    if (auto* group = qobject_cast<const QGroupBox*>(w)) return group->title();
    if (w->isWindow()) return w->windowTitle();
    return {};
}

void SetTextOf(QWidget* w, const QString& text) {
    if (auto* edit = qobject_cast<QLineEdit*>(w)) {
        edit->setText(text);
    } else if (auto* label = qobject_cast<QLabel*>(w)) {
        label->setText(text);
    } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
        button->setText(text);
    } else if (auto* group = qobject_cast<QGroupBox*>(w)) {
        group->setTitle(text);
    } else if (w->isWindow()) {
        w->setWindowTitle(text);
    }
}

} // namespace

CWndImpl::~CWndImpl() {
    if (m_owned && m_widget) delete m_widget.data();
}

QWidget* WidgetOf(const CWnd& wnd) { return wnd.Impl() ? wnd.Impl()->Widget() : nullptr; }

QString ControlObjectName(int id) { return QStringLiteral("id%1").arg(id); }

QWidget* ControlOf(const CWnd& wnd, int id) {
    QWidget* w = WidgetOf(wnd);
    if (!w) return nullptr;
    return w->findChild<QWidget*>(ControlObjectName(id), Qt::FindDirectChildrenOnly);
}

CWnd::CWnd() = default;

CWnd::~CWnd() {
    delete m_pImpl;
    m_pImpl = nullptr;
}

bool CWnd::DestroyWindow() {
    if (!m_pImpl) return false;
    delete m_pImpl;
    m_pImpl = nullptr;
    return true;
}

bool CWnd::OnCommand(int, unsigned) { return false; }

void CWnd::ShowWindow(int nCmdShow) {
    QWidget* w = WidgetOf(*this);
    if (!w) return;
    if (nCmdShow == SW_HIDE) {
        w->hide();
        return;
    }
    w->show();
    if (w->isWindow()) {
        w->raise();
        w->activateWindow();
    }
}

void CWnd::UpdateWindow() {
    QWidget* w = WidgetOf(*this);
    if (!w || !w->isVisible()) return;
    QWindow* handle = w->window()->windowHandle();
    // A window only just shown may not be on the screen yet; painting it then is lost.
    QElapsedTimer waited;
    waited.start();
    while (handle && !handle->isExposed() && waited.elapsed() < EXPOSE_WAIT_LIMIT_MS) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, EXPOSE_POLL_MS);
        if (!handle->isExposed()) QThread::msleep(1);
    }
    w->repaint();
    QCoreApplication::processEvents();
    QGuiApplication::sync();
}

void CWnd::CenterWindow() {
    QWidget* w = WidgetOf(*this);
    if (!w) return;
    QWidget* owner = w->parentWidget() ? w->parentWidget()->window() : nullptr;
    QRect area;
    if (owner && owner->isVisible()) {
        area = owner->frameGeometry();
    } else {
        QScreen* screen = w->screen() ? w->screen() : QGuiApplication::primaryScreen();
        if (!screen) return;
        area = screen->availableGeometry();
    }
    const QSize size = w->frameGeometry().size();
    w->move(area.x() + (area.width() - size.width()) / 2,
            area.y() + (area.height() - size.height()) / 2);
}

void CWnd::SetWindowText(const char* text) {
    if (QWidget* w = WidgetOf(*this)) SetTextOf(w, Utf8(text));
}

std::string CWnd::GetWindowText() const {
    QWidget* w = WidgetOf(*this);
    return w ? TextOf(w).toStdString() : std::string();
}

void CWnd::SetDlgItemText(int id, const char* text) {
    if (QWidget* c = ControlOf(*this, id)) SetTextOf(c, Utf8(text));
}

std::string CWnd::GetDlgItemText(int id) const {
    QWidget* c = ControlOf(*this, id);
    return c ? TextOf(c).toStdString() : std::string();
}
