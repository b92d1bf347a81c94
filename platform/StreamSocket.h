// A long-lived connection that must notice a reader who has gone: bytes it sends that stay
// unacknowledged, or unsent before a closed window, end it after a deadline.
#pragma once

#include <cstdint>

namespace plat {

// Sets the deadline on a connected TCP socket (the system's handle): data left unacknowledged
// for milliseconds, or held back that long by a receiver whose window stays shut, ends the
// connection, and keep-alive probes find a vanished peer while nothing is sent. False when
// the system refused one of the settings; the socket works on without it.
bool SetSendDeadline(std::intptr_t socket, unsigned milliseconds);

} // namespace plat
