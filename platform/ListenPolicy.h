// How a server's listening socket keeps its port on this system.
#pragma once

namespace plat {

// True where a listener must ask for SO_REUSEADDR to take its port again while the last
// run's connections wait in TIME_WAIT (POSIX). False where it may do so without asking
// (Windows), and where the option would let another program bind the port from under it.
bool ListenerReusesAddress();

} // namespace plat
