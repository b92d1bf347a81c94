// Window timers on Qt: a QTimer per timer, its ticks queued behind the waiting input.
#pragma once

#include <QTimer>

#include "platform/TimerTicks.h"

class WindowTimer : public TimerTicks {
public:
    WindowTimer(CWnd& owner, unsigned id, unsigned periodMs);

    // An expiration: a tick unless one is running or already waiting.
    void Expired() override;
    void UseRealTime(bool real) override;

private:
    void GiveOwedTick() override { Expired(); }

    QTimer m_timer;
    bool m_waiting = false;
};
