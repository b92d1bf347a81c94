// The send deadline on Windows: keep-alive, and TCP_MAXRT (whole seconds, Windows Vista and
// later; refused before), the longest a segment is sent again before the connection ends.
#include "platform/StreamSocket.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <winsock2.h>

#include <algorithm>

namespace plat {

namespace {

// IPPROTO_TCP's TCP_MAXRT, which mingw-w64's headers do not name.
constexpr int TCP_MAX_RETRANSMISSION_TIME = 5;

} // namespace

bool SetSendDeadline(std::intptr_t socket, unsigned milliseconds) {
    const SOCKET s = static_cast<SOCKET>(socket);
    const BOOL on = TRUE;
    const DWORD seconds = std::max(1u, milliseconds / 1000);
    bool ok = ::setsockopt(s, SOL_SOCKET, SO_KEEPALIVE, reinterpret_cast<const char*>(&on),
                           sizeof on) == 0;
    ok = ::setsockopt(s, IPPROTO_TCP, TCP_MAX_RETRANSMISSION_TIME,
                      reinterpret_cast<const char*>(&seconds), sizeof seconds) == 0 &&
         ok;
    return ok;
}

} // namespace plat
