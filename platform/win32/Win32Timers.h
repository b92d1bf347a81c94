// Window timers on Win32: SetTimer per timer, ticks that never overlap, and a virtual clock.
#pragma once

#include <memory>

#include "platform/win32/Win32.h"

class WindowTimer {
public:
    WindowTimer(CWnd& owner, HWND hwnd, unsigned id, unsigned periodMs);
    ~WindowTimer();
    WindowTimer(const WindowTimer&) = delete;
    WindowTimer& operator=(const WindowTimer&) = delete;

    // A WM_TIMER of this timer: a tick unless one is running.
    void Expired();
    // Runs the owner's OnTimer now, and once more for expirations that fell meanwhile.
    void Deliver();

    // Virtual time: the next expiration, and switching the real timer off and on.
    unsigned long long m_nextDueMs = 0;
    void UseRealTime(bool real);
    unsigned PeriodMs() const { return m_periodMs; }

private:
    CWnd& m_owner;
    HWND m_hwnd;
    unsigned m_id;
    unsigned m_periodMs;
    bool m_running = false;
    bool m_missed = false;
    // The real timer runs at its shortest once, to give the tick that a long handler owes.
    bool m_catchingUp = false;
    // Tells a handler that has just returned whether this timer still exists.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
