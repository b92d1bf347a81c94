// The send deadline on Linux: TCP_USER_TIMEOUT, which also ends a connection whose receiver
// keeps its window shut, and keep-alive probes within the same time.
#include "platform/StreamSocket.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <algorithm>

namespace plat {

bool SetSendDeadline(std::intptr_t socket, unsigned milliseconds) {
    const int fd = static_cast<int>(socket);
    const int on = 1;
    const int timeout = static_cast<int>(milliseconds);
    // Keep-alive's times are whole seconds: the first probe after a second of quiet, then one
    // a second; the user timeout ends the connection when they go unanswered.
    const int idle = 1;
    const int interval = 1;
    const int count = std::max(1, timeout / 1000);
    bool ok = ::setsockopt(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, &timeout, sizeof timeout) == 0;
    ok = ::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on) == 0 && ok;
    ok = ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle) == 0 && ok;
    ok = ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval) == 0 && ok;
    ok = ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &count, sizeof count) == 0 && ok;
    return ok;
}

} // namespace plat
