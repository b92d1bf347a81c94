// Forwards the Winsock-named calls to whichever SocketApi is installed.
#include "platform/Winsock.h"
#include "platform/WinsockServer.h"

#include <bit>

namespace plat {

namespace {
// Client calls go to the installed SocketApi, or to the system's when none is installed, while the
// server calls at the end go straight to the native server interface. The installed pointer is
// shared by all threads, but the count of time waited belongs to each thread. Sleep feeds that
// count, and the default tick clock reads it.
SocketApi* g_current = nullptr;
thread_local std::uint64_t g_waitedMs = 0;

SocketApi& Current() {
    return g_current ? *g_current : NativeSocketApi();
}
} // namespace

SocketApiScope::SocketApiScope(SocketApi& api) : m_previous(g_current) {
    g_current = &api;
}
SocketApiScope::~SocketApiScope() {
    // Scopes must end in the reverse order of their making, or an earlier one's api would be put
    // back too late.
    g_current = m_previous;
}

int WSAStartup(WORD v, WSADATA* d) {
    return Current().WSAStartup(v, d);
}
int WSACleanup() {
    return Current().WSACleanup();
}
SOCKET socket(int af, int type, int protocol) {
    return Current().socket(af, type, protocol);
}
u_short htons(u_short h) {
    // On a little-endian machine the two bytes change places: 0x1234 becomes 0x3412. On a
    // big-endian one the value is already in network order.
    if constexpr (std::endian::native == std::endian::little)
        return static_cast<u_short>(((h & 0xFF) << 8) | (h >> 8));
    return h;
}
u_short ntohs(u_short n) {
    // Swapping twice restores the value, so one function serves both directions.
    return htons(n);
}
int connect(SOCKET s, const sockaddr* n, int l) {
    return Current().connect(s, n, l);
}
int ioctlsocket(SOCKET s, long cmd, u_long* argp) {
    return Current().ioctlsocket(s, cmd, argp);
}
int send(SOCKET s, const char* b, int l, int f) {
    return Current().send(s, b, l, f);
}
int recv(SOCKET s, char* b, int l, int f) {
    return Current().recv(s, b, l, f);
}
int WSAGetLastError() {
    return Current().WSAGetLastError();
}
int shutdown(SOCKET s, int how) {
    return Current().shutdown(s, how);
}
int closesocket(SOCKET s) {
    return Current().closesocket(s);
}
int select(int nfds, fd_set* r, fd_set* w, fd_set* e, const timeval* timeout) {
    return Current().select(nfds, r, w, e, timeout);
}
std::uint64_t TickCountMs() {
    return Current().TickCountMs();
}

// An api that does not override this reports failure, not a timeout, which would be 0.
int SocketApi::select(int, fd_set*, fd_set*, fd_set*, const timeval*) {
    return SOCKET_ERROR;
}
std::uint64_t SocketApi::TickCountMs() {
    // Without an override, time moves only as the calling thread sleeps.
    return g_waitedMs;
}

void Sleep(std::uint32_t ms) {
    Current().Sleep(ms);
    // Adds the time asked for, not a measured one, so the count is the same under a fake that
    // returns at once.
    g_waitedMs += ms;
}
std::uint64_t WaitedMs() {
    return g_waitedMs;
}
std::uint64_t& ThisThreadWaitedMs() {
    return g_waitedMs;
}

int bind(SOCKET s, const sockaddr* name, int nameLen) {
    // This and the calls below bypass Current(), so a SocketApiScope has no effect on them.
    return NativeServerSocketApi().bind(s, name, nameLen);
}
int listen(SOCKET s, int backlog) {
    return NativeServerSocketApi().listen(s, backlog);
}
SOCKET accept(SOCKET s, sockaddr* addr, int* addrLen) {
    return NativeServerSocketApi().accept(s, addr, addrLen);
}
int setsockopt(SOCKET s, int level, int name, const char* value, int valueLen) {
    return NativeServerSocketApi().setsockopt(s, level, name, value, valueLen);
}

} // namespace plat
