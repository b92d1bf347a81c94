// The listening side of the Windows Sockets 1.1 subset, for a program that serves
// connections (the simulated robot): bind, listen, accept, the linger option, and fd_set's
// helpers for select (which platform/Winsock.h has).
// Like platform/Winsock.h, include it ahead of the system's socket headers, where several of
// these names are macros.
#pragma once

#include "platform/Winsock.h"

#if defined(SOL_SOCKET)
#error "platform/WinsockServer.h must come ahead of the system's socket headers"
#endif

namespace plat {

struct linger {
    u_short l_onoff;
    u_short l_linger;
};

constexpr int SOL_SOCKET = 0xFFFF;
constexpr int SO_LINGER = 0x0080;

constexpr int WSAEACCES = 10013;
constexpr int WSAENOPROTOOPT = 10042;
constexpr int WSAEADDRINUSE = 10048;
constexpr int WSAEADDRNOTAVAIL = 10049;

int bind(SOCKET s, const sockaddr* name, int nameLen);
int listen(SOCKET s, int backlog);
// The accepted socket is non-blocking if the listening one is.
SOCKET accept(SOCKET s, sockaddr* addr, int* addrLen);
// Only SOL_SOCKET's SO_LINGER, with a linger structure.
int setsockopt(SOCKET s, int level, int name, const char* value, int valueLen);
u_short ntohs(u_short netShort);

// Winsock's FD_ZERO, FD_SET and FD_ISSET, as functions under other names: the C library's
// own macros of those names come in with the standard library's headers.
inline void FdZero(fd_set* set) {
    set->fd_count = 0;
}
inline void FdSet(SOCKET s, fd_set* set) {
    for (unsigned i = 0; i < set->fd_count; ++i) {
        if (set->fd_array[i] == s)
            return;
    }
    if (set->fd_count < SOCKET_SET_SIZE)
        set->fd_array[set->fd_count++] = s;
}
inline bool FdIsSet(SOCKET s, const fd_set* set) {
    for (unsigned i = 0; i < set->fd_count; ++i) {
        if (set->fd_array[i] == s)
            return true;
    }
    return false;
}

// The calls above, as each native backend supplies them. They reach the operating system
// directly: a program that serves is tested as a process, against real clients.
class ServerSocketApi {
public:
    virtual ~ServerSocketApi() = default;
    virtual int bind(SOCKET s, const sockaddr* name, int nameLen) = 0;
    virtual int listen(SOCKET s, int backlog) = 0;
    virtual SOCKET accept(SOCKET s, sockaddr* addr, int* addrLen) = 0;
    virtual int setsockopt(SOCKET s, int level, int name, const char* value, int valueLen) = 0;
};

ServerSocketApi& NativeServerSocketApi();

} // namespace plat
