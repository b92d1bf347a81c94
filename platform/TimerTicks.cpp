// Window timers' ticks and the virtual clock that tests drive them with, for every backend.
#include "platform/TimerTicks.h"

#include <algorithm>
#include <vector>

#include "platform/VirtualTimerClock.h"
#include "platform/Wnd.h"

namespace {

// Keeps a list of the living timers and one virtual clock that drives them in tests. Each timer
// enters the list when constructed and leaves it when destroyed. On real time the backend's own
// timer runs; while the clock is active, Advance picks due timers from the list instead. Deliver
// calls the owner's handler and keeps a timer's ticks from nesting.
struct VirtualTime {
    bool active = false;
    unsigned long long nowMs = 0;
};

VirtualTime g_virtual;
std::vector<TimerTicks*> g_timers;

} // namespace

TimerTicks::TimerTicks(CWnd& owner, unsigned id, unsigned periodMs)
    : m_owner(owner), m_id(id), m_periodMs(periodMs) {
    g_timers.push_back(this);
    m_nextDueMs = g_virtual.nowMs + periodMs;
}

TimerTicks::~TimerTicks() {
    *m_alive = false;
    g_timers.erase(std::remove(g_timers.begin(), g_timers.end(), this), g_timers.end());
}

void TimerTicks::Start() {
    UseRealTime(!g_virtual.active);
}

bool TimerTicks::VirtualTimeActive() {
    return g_virtual.active;
}

void TimerTicks::Deliver() {
    if (m_running) {
        m_missed = true;
        return;
    }
    // The handler may destroy this timer. This copy keeps the flag readable afterwards, so no
    // member is touched once the object is gone.
    const std::shared_ptr<bool> alive = m_alive;
    do {
        m_missed = false;
        m_running = true;
        m_owner.OnTimer(m_id);
        if (!*alive)
            return;
        m_running = false;
    } while (m_missed && g_virtual.active);
    if (m_missed) {
        m_missed = false;
        GiveOwedTick();
    }
}

namespace plat {

VirtualTimerClock::VirtualTimerClock() {
    g_virtual.active = true;
    for (TimerTicks* t : g_timers) {
        t->UseRealTime(false);
        t->m_nextDueMs = g_virtual.nowMs + t->PeriodMs();
    }
}

VirtualTimerClock::~VirtualTimerClock() {
    g_virtual.active = false;
    for (TimerTicks* t : g_timers)
        t->UseRealTime(true);
}

unsigned long long VirtualTimerClock::Now() const {
    return g_virtual.nowMs;
}

void VirtualTimerClock::Advance(unsigned ms) {
    const unsigned long long target = g_virtual.nowMs + ms;
    for (;;) {
        TimerTicks* next = nullptr;
        // The search starts afresh after each tick, because a handler may add or remove timers.
        // With a period of 100, advancing 250 from 0 gives ticks at 100 and 200 and ends at 250.
        for (TimerTicks* t : g_timers) {
            if (t->m_nextDueMs <= target && (!next || t->m_nextDueMs < next->m_nextDueMs))
                next = t;
        }
        if (!next)
            break;
        // A nested Advance may already have moved the clock past this due time, and it must not go
        // back.
        g_virtual.nowMs = std::max(g_virtual.nowMs, next->m_nextDueMs);
        next->m_nextDueMs += next->PeriodMs();
        // Inside that timer's own handler this only notes the tick for afterwards.
        next->Deliver();
    }
    g_virtual.nowMs = std::max(g_virtual.nowMs, target);
}

} // namespace plat
