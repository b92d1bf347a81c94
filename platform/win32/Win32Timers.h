// Window timers on Win32: SetTimer per timer, whose WM_TIMER already waits behind input.
#pragma once

#include "platform/TimerTicks.h"
#include "platform/win32/Win32.h"

class WindowTimer : public TimerTicks {
public:
    WindowTimer(CWnd& owner, HWND hwnd, unsigned id, unsigned periodMs);
    ~WindowTimer() override;

    // A WM_TIMER of this timer.
    void Expired() override;
    void UseRealTime(bool real) override;

private:
    // WM_TIMER comes only when no other message waits, so the tick owed comes after the
    // input that queued up meanwhile: the timer runs once at its shortest for it.
    void GiveOwedTick() override;

    HWND m_hwnd;
    unsigned m_id;
    unsigned m_periodMs;
    bool m_catchingUp = false;
};
