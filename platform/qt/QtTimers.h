// Window timers on Qt: a QTimer per timer, ticks that never overlap, and a virtual clock.
#pragma once

#include <QTimer>
#include <memory>

class CWnd;

class WindowTimer {
public:
    WindowTimer(CWnd& owner, unsigned id, unsigned periodMs);
    ~WindowTimer();
    WindowTimer(const WindowTimer&) = delete;
    WindowTimer& operator=(const WindowTimer&) = delete;

    // An expiration: a tick unless one is running or already waiting.
    void Expired();
    // Runs the owner's OnTimer now, and once more for expirations that fell meanwhile.
    void Deliver();

    // Virtual time: the next expiration, and switching the real timer off and on.
    unsigned long long m_nextDueMs = 0;
    void UseRealTime(bool real);
    unsigned PeriodMs() const { return m_periodMs; }

private:
    CWnd& m_owner;
    unsigned m_id;
    unsigned m_periodMs;
    QTimer m_timer;
    bool m_running = false;
    bool m_waiting = false;
    bool m_missed = false;
    // Tells a handler that has just returned whether this timer still exists.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
