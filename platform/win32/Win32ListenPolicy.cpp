// Listening on Windows: a port is taken over from TIME_WAIT without SO_REUSEADDR, which there
// would also let a second socket bind a port that another one listens on.
#include "platform/ListenPolicy.h"

namespace plat {

bool ListenerReusesAddress() {
    return false;
}

} // namespace plat
