// Window timers: a tick never starts inside another, and late expirations merge into one.
#include "platform/win32/Win32Timers.h"

#include <algorithm>
#include <vector>

#include "platform/VirtualTimerClock.h"
#include "platform/win32/Win32Window.h"

namespace {

struct VirtualTime {
    bool active = false;
    unsigned long long nowMs = 0;
};

VirtualTime g_virtual;
std::vector<WindowTimer*> g_timers;

} // namespace

WindowTimer::WindowTimer(CWnd& owner, HWND hwnd, unsigned id, unsigned periodMs)
    : m_owner(owner), m_hwnd(hwnd), m_id(id), m_periodMs(periodMs) {
    g_timers.push_back(this);
    m_nextDueMs = g_virtual.nowMs + periodMs;
    UseRealTime(!g_virtual.active);
}

WindowTimer::~WindowTimer() {
    *m_alive = false;
    ::KillTimer(m_hwnd, m_id);
    g_timers.erase(std::remove(g_timers.begin(), g_timers.end(), this), g_timers.end());
}

void WindowTimer::UseRealTime(bool real) {
    m_catchingUp = false;
    if (real)
        ::SetTimer(m_hwnd, m_id, m_periodMs, nullptr);
    else
        ::KillTimer(m_hwnd, m_id);
}

void WindowTimer::Expired() {
    if (g_virtual.active)
        return;
    if (m_catchingUp) {
        m_catchingUp = false;
        ::SetTimer(m_hwnd, m_id, m_periodMs, nullptr);
    }
    Deliver();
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
    } while (m_missed && g_virtual.active);
    if (m_missed && !g_virtual.active) {
        // WM_TIMER comes only when no other message waits, so the tick owed comes after
        // the input that queued up meanwhile.
        m_missed = false;
        m_catchingUp = true;
        ::SetTimer(m_hwnd, m_id, USER_TIMER_MINIMUM, nullptr);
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
    HWND hwnd = HandleOf(*this);
    if (!hwnd)
        return 0;
    m_pImpl->m_timers[nIDEvent].reset();
    m_pImpl->m_timers[nIDEvent] = std::make_unique<WindowTimer>(*this, hwnd, nIDEvent, nElapse);
    return nIDEvent;
}

bool CWnd::KillTimer(unsigned nIDEvent) {
    if (!m_pImpl)
        return false;
    return m_pImpl->m_timers.erase(nIDEvent) > 0;
}

void CWnd::OnTimer(unsigned) {}
