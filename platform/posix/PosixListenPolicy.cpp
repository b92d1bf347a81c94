// Listening on POSIX: SO_REUSEADDR takes a port over from TIME_WAIT, never from a listener.
#include "platform/ListenPolicy.h"

namespace plat {

bool ListenerReusesAddress() {
    return true;
}

} // namespace plat
