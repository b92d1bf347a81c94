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

std::unique_ptr<TimerTicks> Win32WndImpl::NewTimer(CWnd& owner, unsigned id, unsigned periodMs) {
    return std::make_unique<WindowTimer>(owner, Handle(), id, periodMs);
}
