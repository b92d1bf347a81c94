// Waits in short steps, so that an interrupt ends them soon.
#include "robots/InterruptibleWait.h"

#include "platform/Winsock.h"

#include <algorithm>

bool InterruptibleWait(unsigned ms, const std::function<bool()>& interrupted) {
    for (unsigned waited = 0; waited < ms;) {
        if (interrupted())
            return false;
        const unsigned step = std::min(WAIT_SLICE_MS, ms - waited);
        plat::Sleep(step);
        waited += step;
    }
    return !interrupted();
}
