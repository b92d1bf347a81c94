// Milliseconds of the steady clock.
#include "robots/SteadyClock.h"

#include <chrono>

// Cuts the steady clock's time since its own epoch down to whole milliseconds, as an unsigned
// number.
std::uint64_t SteadyClockMs() {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count());
}
