// Windows on Qt: the widget behind a CWnd, its text, its controls, showing and painting it.
#include "platform/qt/QtWindow.h"

#include "platform/qt/QtAccessible.h"
#include "platform/qt/QtTimers.h"
#include "platform/qt/QtWindowManager.h"

#include <QAbstractButton>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScreen>
#include <QThread>
#include <QWindow>

namespace {

// How long UpdateWindow waits for the window system to put a new window on the screen.
constexpr int EXPOSE_WAIT_LIMIT_MS = 2000;
constexpr int EXPOSE_POLL_MS = 5;

QString Utf8(const char* text) {
    return QString::fromUtf8(text ? text : "");
}

QString TextOf(const QWidget* w) {
    if (auto* edit = qobject_cast<const QLineEdit*>(w))
        return edit->text();
    if (auto* label = qobject_cast<const QLabel*>(w))
        return label->text();
    if (auto* button = qobject_cast<const QAbstractButton*>(w))
        return button->text();
    if (auto* group = qobject_cast<const QGroupBox*>(w))
        return group->title();
    if (w->isWindow())
        return w->windowTitle();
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
    AccessibleTextChanged(w, text);
}

} // namespace

namespace {
constexpr const char* STYLE_PROPERTY = "roxuStyle";
// The system's standard icon, in logical pixels.
constexpr int STANDARD_ICON_SIZE = 32;
} // namespace

QtWndImpl::QtWndImpl(QWidget* widget, bool owned) : m_widget(widget), m_owned(owned) {}

QtWndImpl::~QtWndImpl() {
    EndTimers();
    if (m_owned && m_widget)
        delete m_widget.data();
}

namespace {

QWidget* ChildControl(const QWidget* window, int id) {
    return window ? window->findChild<QWidget*>(ControlObjectName(id), Qt::FindDirectChildrenOnly)
                  : nullptr;
}

} // namespace

std::unique_ptr<CWndImpl> QtWndImpl::BindControl(int id) const {
    QWidget* c = ChildControl(m_widget, id);
    return c ? std::make_unique<QtWndImpl>(c, false) : nullptr;
}

void QtWndImpl::ShowIcon(bool) {
    // Qt keeps one icon with all its sizes; the large one stands for both when there is one.
    HICON shown = BigIcon() ? BigIcon() : SmallIcon();
    m_widget->setWindowIcon(shown ? shown->icon : QIcon());
}

unsigned long ControlStyle(const QWidget* control) {
    return control ? control->property(STYLE_PROPERTY).toULongLong() : 0;
}

void SetControlStyle(QWidget* control, unsigned long style) {
    control->setProperty(STYLE_PROPERTY, QVariant::fromValue<qulonglong>(style));
}

QWidget* WidgetOf(const CWnd& wnd) {
    return wnd.Impl() ? static_cast<const QtWndImpl*>(wnd.Impl())->Widget() : nullptr;
}

QString ControlObjectName(int id) {
    return QStringLiteral("id%1").arg(id);
}

QWidget* ControlOf(const CWnd& wnd, int id) {
    return ChildControl(WidgetOf(wnd), id);
}

bool CWnd::IsIconic() const {
    QWidget* w = WidgetOf(*this);
    return w && w->isMinimized();
}

void CWnd::GetClientRect(CRect* rect) const {
    if (!rect)
        return;
    QWidget* w = WidgetOf(*this);
    *rect = w ? CRect(0, 0, w->width(), w->height()) : CRect();
}

std::intptr_t CWnd::SendMessage(unsigned message, std::uintptr_t wParam, std::intptr_t) {
    if (message != WM_ICONERASEBKGND)
        return 0;
    auto* painter = reinterpret_cast<QPainter*>(wParam);
    QWidget* w = WidgetOf(*this);
    if (!painter || !w)
        return 0;
    painter->fillRect(w->rect(), w->palette().window());
    return 1;
}

int plat::GetSystemMetrics(int index) {
    if (index == SM_CXICON || index == SM_CYICON)
        return STANDARD_ICON_SIZE;
    return 0;
}

void CWnd::ShowWindow(int nCmdShow) {
    QWidget* w = WidgetOf(*this);
    if (!w)
        return;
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

void CWnd::SetRedraw(bool redraw) {
    // Qt repaints the widget itself when its updates are enabled again.
    if (QWidget* w = WidgetOf(*this))
        w->setUpdatesEnabled(redraw);
}

void CWnd::UpdateWindow() {
    QWidget* w = WidgetOf(*this);
    if (!w || !w->isVisible())
        return;
    QWindow* handle = w->window()->windowHandle();
    // A window only just shown may not be on the screen yet; painting it then is lost.
    QElapsedTimer waited;
    waited.start();
    while (handle && !handle->isExposed() && waited.elapsed() < EXPOSE_WAIT_LIMIT_MS) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, EXPOSE_POLL_MS);
        if (!handle->isExposed())
            QThread::msleep(1);
    }
    w->repaint();
    QCoreApplication::processEvents();
    QGuiApplication::sync();
}

namespace {

// Where a window's whole frame stands centred in the area.
QPoint CentredFramePosition(const QRect& area, const QSize& frame) {
    return {area.x() + (area.width() - frame.width()) / 2,
            area.y() + (area.height() - frame.height()) / 2};
}

// Puts the top-left corner of a top-level window's frame, of those margins, at the point.
// The window is placed by its client area, whose position means one thing to Qt and to every
// window manager, whether or not Qt knows the frame yet.
void MoveFrameTo(QWidget* window, QPoint framePosition, const QMargins& frame) {
    window->setGeometry(QRect(framePosition + QPoint(frame.left(), frame.top()), window->size()));
}

// The frame that a window manager puts around a window is often known only once the window
// is on the screen; then the window is centred again with its real frame, once.
class RecentreWhenFramed : public QObject {
public:
    RecentreWhenFramed(QWidget* window, QRect area, QMargins assumed)
        : QObject(window), m_window(window), m_area(area), m_assumed(assumed) {
        window->windowHandle()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::Expose || !m_window || !m_window->windowHandle() ||
            !m_window->windowHandle()->isExposed())
            return false;
        if (const std::optional<QMargins> frame = FrameMarginsOf(m_window);
            frame && *frame != m_assumed)
            MoveFrameTo(m_window, CentredFramePosition(m_area, m_window->size().grownBy(*frame)),
                        *frame);
        deleteLater();
        return false;
    }

private:
    QPointer<QWidget> m_window;
    QRect m_area;
    QMargins m_assumed;
};

} // namespace

void CentreWindow(QWidget* w) {
    QWidget* owner = w->parentWidget() ? w->parentWidget()->window() : nullptr;
    QRect area;
    if (owner && owner->isVisible()) {
        area = owner->frameGeometry();
    } else {
        QScreen* screen = w->screen() ? w->screen() : QGuiApplication::primaryScreen();
        if (!screen)
            return;
        area = screen->availableGeometry();
    }
    if (!w->isWindow()) {
        w->move(CentredFramePosition(area, w->size()));
        return;
    }
    // The whole frame is centred, caption and borders included. A top-level window's
    // position is that of its frame's top-left corner.
    const std::optional<QMargins> frame = FrameMarginsOf(w);
    const QMargins margins = frame.value_or(QMargins());
    MoveFrameTo(w, CentredFramePosition(area, w->size().grownBy(margins)), margins);
    if (!w->isVisible() && w->windowHandle())
        new RecentreWhenFramed(w, area, margins);
}

void CWnd::CenterWindow() {
    if (QWidget* w = WidgetOf(*this))
        CentreWindow(w);
}

void CWnd::SetWindowText(const char* text) {
    if (QWidget* w = WidgetOf(*this))
        SetTextOf(w, Utf8(text));
}

std::string CWnd::GetWindowText() const {
    QWidget* w = WidgetOf(*this);
    return w ? TextOf(w).toStdString() : std::string();
}

void CWnd::SetDlgItemText(int id, const char* text) {
    if (QWidget* c = ControlOf(*this, id))
        SetTextOf(c, Utf8(text));
}

std::string CWnd::GetDlgItemText(int id) const {
    QWidget* c = ControlOf(*this, id);
    return c ? TextOf(c).toStdString() : std::string();
}
