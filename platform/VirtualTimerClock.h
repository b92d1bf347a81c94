// Window timers on virtual time, for tests: nothing ticks by itself while a clock lives.
#pragma once

namespace plat {

class VirtualTimerClock {
public:
    // From now on every window timer, those already running included, waits for Advance.
    VirtualTimerClock();
    // Gives the timers back to real time.
    ~VirtualTimerClock();
    VirtualTimerClock(const VirtualTimerClock&) = delete;
    VirtualTimerClock& operator=(const VirtualTimerClock&) = delete;

    // Moves virtual time on by ms and delivers the ticks that fall due, earliest first,
    // each handler running to its end. Called from inside a tick's handler (as a test's
    // clock does while the handler waits), it moves time on and the ticks that fall due
    // meanwhile give one tick after that handler has returned.
    void Advance(unsigned ms);
    unsigned long long Now() const;
};

} // namespace plat
