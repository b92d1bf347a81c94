// Window timers on Qt: each expiration queued as one tick behind what already waits.
#include "platform/qt/QtTimers.h"

#include <QCoreApplication>

#include "platform/qt/QtWindow.h"

WindowTimer::WindowTimer(CWnd& owner, unsigned id, unsigned periodMs)
    : TimerTicks(owner, id, periodMs) {
    m_timer.setInterval(static_cast<int>(periodMs));
    // The window system's timers are coarse too; this saves waking for nothing.
    m_timer.setTimerType(Qt::CoarseTimer);
    QObject::connect(&m_timer, &QTimer::timeout, [this] { Expired(); });
    Start();
}

void WindowTimer::UseRealTime(bool real) {
    if (real)
        m_timer.start();
    else
        m_timer.stop();
}

void WindowTimer::Expired() {
    // During this timer's own handler the tick is only noted for afterwards.
    if (Running()) {
        Deliver();
        return;
    }
    if (m_waiting)
        return;
    m_waiting = true;
    // Queued behind what is already waiting, user input and repainting included.
    QMetaObject::invokeMethod(
        &m_timer,
        [this] {
            m_waiting = false;
            Deliver();
        },
        Qt::QueuedConnection);
}

std::unique_ptr<TimerTicks> QtWndImpl::NewTimer(CWnd& owner, unsigned id, unsigned periodMs) {
    return std::make_unique<WindowTimer>(owner, id, periodMs);
}
