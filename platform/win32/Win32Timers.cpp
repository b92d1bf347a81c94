// Window timers on Win32: WM_TIMER ticks, a long handler owed one tick more, never two at once.
#include "platform/win32/Win32Timers.h"

#include "platform/win32/Win32Window.h"

WindowTimer::WindowTimer(CWnd& owner, HWND hwnd, unsigned id, unsigned periodMs)
    : TimerTicks(owner, id, periodMs), m_hwnd(hwnd), m_id(id), m_periodMs(periodMs) {
    Start();
}

WindowTimer::~WindowTimer() {
    ::KillTimer(m_hwnd, m_id);
}

void WindowTimer::UseRealTime(bool real) {
    m_catchingUp = false;
    if (real)
        ::SetTimer(m_hwnd, m_id, m_periodMs, nullptr);
    else
        ::KillTimer(m_hwnd, m_id);
}

void WindowTimer::GiveOwedTick() {
    m_catchingUp = true;
    ::SetTimer(m_hwnd, m_id, USER_TIMER_MINIMUM, nullptr);
}

void WindowTimer::Expired() {
    // A WM_TIMER already in the queue when a virtual clock took over is dropped.
    if (VirtualTimeActive())
        return;
    if (m_catchingUp && !Running()) {
        m_catchingUp = false;
        ::SetTimer(m_hwnd, m_id, m_periodMs, nullptr);
    }
    Deliver();
}

unsigned CWnd::SetTimer(unsigned nIDEvent, unsigned nElapse) {
    HWND hwnd = HandleOf(*this);
    if (!hwnd)
        return 0;
    // The old timer of that id goes first: it would kill the new one's Windows timer.
    m_pImpl->m_timers.erase(nIDEvent);
    m_pImpl->m_timers[nIDEvent] = std::make_unique<WindowTimer>(*this, hwnd, nIDEvent, nElapse);
    return nIDEvent;
}

bool CWnd::KillTimer(unsigned nIDEvent) {
    if (!m_pImpl)
        return false;
    return m_pImpl->m_timers.erase(nIDEvent) > 0;
}
