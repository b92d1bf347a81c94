// Window timers: a tick never starts inside another, and late expirations merge into one.
#include "platform/qt/QtTimers.h"

#include <QCoreApplication>
#include <algorithm>
#include <vector>

#include "platform/VirtualTimerClock.h"
#include "platform/qt/QtWindow.h"

namespace {

struct VirtualTime {
    bool active = false;
    unsigned long long nowMs = 0;
};

VirtualTime g_virtual;
std::vector<WindowTimer*> g_timers;

} // namespace

WindowTimer::WindowTimer(CWnd& owner, unsigned id, unsigned periodMs)
    : m_owner(owner), m_id(id), m_periodMs(periodMs) {
    m_timer.setInterval(static_cast<int>(periodMs));
    // The window system's timers are coarse too; this saves waking for nothing.
    m_timer.setTimerType(Qt::CoarseTimer);
    QObject::connect(&m_timer, &QTimer::timeout, [this] { Expired(); });
    g_timers.push_back(this);
    m_nextDueMs = g_virtual.nowMs + periodMs;
    UseRealTime(!g_virtual.active);
}

WindowTimer::~WindowTimer() {
    *m_alive = false;
    g_timers.erase(std::remove(g_timers.begin(), g_timers.end(), this), g_timers.end());
}

void WindowTimer::UseRealTime(bool real) {
    if (real)
        m_timer.start();
    else
        m_timer.stop();
}

void WindowTimer::Expired() {
    if (m_running) {
        m_missed = true;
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

void WindowTimer::Deliver() {
    if (m_running) {
        m_missed = true;
        return;
    }
    const std::shared_ptr<bool> alive = m_alive;
    do {
        m_missed = false;
        m_running = true;
        m_owner.OnTimer(m_id);
        if (!*alive)
            return;
        m_running = false;
        // Expirations during a handler on real time come round again through Expired.
    } while (m_missed && g_virtual.active);
    if (m_missed) {
        m_missed = false;
        Expired();
    }
}

namespace plat {

VirtualTimerClock::VirtualTimerClock() {
    g_virtual.active = true;
    for (WindowTimer* t : g_timers) {
        t->UseRealTime(false);
        t->m_nextDueMs = g_virtual.nowMs + t->PeriodMs();
    }
}

VirtualTimerClock::~VirtualTimerClock() {
    g_virtual.active = false;
    for (WindowTimer* t : g_timers)
        t->UseRealTime(true);
}

unsigned long long VirtualTimerClock::Now() const {
    return g_virtual.nowMs;
}

void VirtualTimerClock::Advance(unsigned ms) {
    const unsigned long long target = g_virtual.nowMs + ms;
    for (;;) {
        WindowTimer* next = nullptr;
        for (WindowTimer* t : g_timers) {
            if (t->m_nextDueMs <= target && (!next || t->m_nextDueMs < next->m_nextDueMs))
                next = t;
        }
        if (!next)
            break;
        g_virtual.nowMs = std::max(g_virtual.nowMs, next->m_nextDueMs);
        next->m_nextDueMs += next->PeriodMs();
        // Inside that timer's own handler this only notes the tick for afterwards.
        next->Deliver();
    }
    g_virtual.nowMs = std::max(g_virtual.nowMs, target);
}

} // namespace plat

unsigned CWnd::SetTimer(unsigned nIDEvent, unsigned nElapse) {
    if (!m_pImpl || !m_pImpl->Widget())
        return 0;
    m_pImpl->m_timers[nIDEvent] = std::make_unique<WindowTimer>(*this, nIDEvent, nElapse);
    return nIDEvent;
}

bool CWnd::KillTimer(unsigned nIDEvent) {
    if (!m_pImpl)
        return false;
    return m_pImpl->m_timers.erase(nIDEvent) > 0;
}

void CWnd::OnTimer(unsigned) {}
