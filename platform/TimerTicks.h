// The ticks of one window timer, apart from the toolkit: never one inside another, the
// expirations that fell meanwhile merged into one, and virtual time for tests.
#pragma once

#include <memory>

class CWnd;

class TimerTicks {
public:
    TimerTicks(CWnd& owner, unsigned id, unsigned periodMs);
    virtual ~TimerTicks();
    TimerTicks(const TimerTicks&) = delete;
    TimerTicks& operator=(const TimerTicks&) = delete;

    // Runs the owner's OnTimer now, and once more for expirations that fell meanwhile.
    // Called while this timer's handler runs, it only notes the tick for afterwards.
    void Deliver();

    // Virtual time: the next expiration, and switching the toolkit's own timer off and on.
    unsigned long long m_nextDueMs = 0;
    unsigned PeriodMs() const { return m_periodMs; }
    virtual void UseRealTime(bool real) = 0;
    // The toolkit's timer fell due.
    virtual void Expired() = 0;

protected:
    // Ends the backend's constructor: the toolkit's timer runs unless a virtual clock does.
    void Start();
    static bool VirtualTimeActive();
    bool Running() const { return m_running; }
    // On real time an expiration fell while the handler ran: the backend gives one tick
    // more, after the input that waited meanwhile.
    virtual void GiveOwedTick() = 0;

private:
    CWnd& m_owner;
    unsigned m_id;
    unsigned m_periodMs;
    bool m_running = false;
    bool m_missed = false;
    // Tells a handler that has just returned whether this timer still exists.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
