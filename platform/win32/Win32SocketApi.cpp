// The socket calls handed to the real Windows Sockets 1.1 (wsock32).
// Our own header comes first: windows.h defines several of the same names as macros, so
// the values that this file needs of ours are taken under other names before it comes in.
#include "platform/Winsock.h"
#include "platform/WinsockServer.h"

#include <cstddef>
#include <cstring>

namespace plat::win32 {
constexpr SOCKET OUR_INVALID_SOCKET = INVALID_SOCKET;
constexpr int OUR_WSAEINVAL = WSAEINVAL;
} // namespace plat::win32

#include <windows.h>
#include <winsock.h>

namespace plat {

namespace {

// Our handles and structures are passed through as they are: they must match the system's.
static_assert(sizeof(::SOCKET) == sizeof(SOCKET), "a socket handle must fit our SOCKET");
static_assert(sizeof(::sockaddr) == sizeof(sockaddr));
static_assert(sizeof(::sockaddr_in) == sizeof(sockaddr_in));
static_assert(offsetof(::sockaddr_in, sin_port) == offsetof(sockaddr_in, sin_port));
static_assert(offsetof(::sockaddr_in, sin_addr) == offsetof(sockaddr_in, sin_addr));
static_assert(sizeof(::u_long) == sizeof(u_long));
static_assert(FD_SETSIZE == SOCKET_SET_SIZE, "our socket sets must hold what the system's do");
static_assert(sizeof(::linger) == sizeof(linger));

constexpr ::SOCKET NATIVE_INVALID_SOCKET = ~::SOCKET{0};

// Copies a fixed-size text field, always ending it with a NUL, even if the source has none.
template <std::size_t N, std::size_t M> void CopyText(char (&to)[N], const char (&from)[M]) {
    constexpr std::size_t n = (N < M ? N : M) - 1;
    std::memcpy(to, from, n);
    to[n] = '\0';
}

class Win32SocketApi final : public SocketApi, public ServerSocketApi {
public:
    int WSAStartup(WORD versionRequested, WSADATA* data) override {
        ::WSADATA native;
        int r = ::WSAStartup(versionRequested, &native);
        if (r == 0 && data) {
            std::memset(data, 0, sizeof *data);
            data->wVersion = native.wVersion;
            data->wHighVersion = native.wHighVersion;
            CopyText(data->szDescription, native.szDescription);
            CopyText(data->szSystemStatus, native.szSystemStatus);
        }
        return r;
    }

    int WSACleanup() override { return ::WSACleanup(); }

    SOCKET socket(int af, int type, int protocol) override {
        ::SOCKET s = ::socket(af, type, protocol);
        return s == NATIVE_INVALID_SOCKET ? win32::OUR_INVALID_SOCKET : static_cast<SOCKET>(s);
    }

    int connect(SOCKET s, const sockaddr* name, int nameLen) override {
        return ::connect(Native(s), reinterpret_cast<const ::sockaddr*>(name), nameLen);
    }

    // Non-blocking mode is all that is asked for; the request goes on under the system's name.
    int ioctlsocket(SOCKET s, long cmd, u_long* argp) override {
        if (cmd != FIONBIO_REQUEST || !argp) {
            ::WSASetLastError(win32::OUR_WSAEINVAL);
            return SOCKET_ERROR;
        }
        ::u_long v = *argp;
        int r = ::ioctlsocket(Native(s), FIONBIO, &v);
        *argp = static_cast<u_long>(v);
        return r;
    }

    int send(SOCKET s, const char* buf, int len, int flags) override {
        return ::send(Native(s), buf, len, flags);
    }

    int recv(SOCKET s, char* buf, int len, int flags) override {
        return ::recv(Native(s), buf, len, flags);
    }

    int WSAGetLastError() override { return ::WSAGetLastError(); }

    int shutdown(SOCKET s, int how) override { return ::shutdown(Native(s), how); }

    int closesocket(SOCKET s) override { return ::closesocket(Native(s)); }

    void Sleep(std::uint32_t ms) override { ::Sleep(ms); }

    // Our sets hold as many sockets as the system's: they are copied over and back.
    int select(int nfds, fd_set* readfds, fd_set* writefds, fd_set* exceptfds,
               const timeval* timeout) override {
        ::fd_set native[3];
        fd_set* ours[3] = {readfds, writefds, exceptfds};
        for (int i = 0; i < 3; ++i) {
            if (!ours[i])
                continue;
            if (ours[i]->fd_count > FD_SETSIZE) {
                ::WSASetLastError(win32::OUR_WSAEINVAL);
                return SOCKET_ERROR;
            }
            native[i].fd_count = ours[i]->fd_count;
            for (unsigned j = 0; j < ours[i]->fd_count; ++j)
                native[i].fd_array[j] = Native(ours[i]->fd_array[j]);
        }
        ::timeval wait{};
        if (timeout) {
            wait.tv_sec = timeout->tv_sec;
            wait.tv_usec = timeout->tv_usec;
        }
        const int r =
            ::select(nfds, readfds ? &native[0] : nullptr, writefds ? &native[1] : nullptr,
                     exceptfds ? &native[2] : nullptr, timeout ? &wait : nullptr);
        if (r == SOCKET_ERROR)
            return r;
        for (int i = 0; i < 3; ++i) {
            if (!ours[i])
                continue;
            ours[i]->fd_count = native[i].fd_count;
            for (unsigned j = 0; j < native[i].fd_count; ++j)
                ours[i]->fd_array[j] = static_cast<SOCKET>(native[i].fd_array[j]);
        }
        return r;
    }

    int bind(SOCKET s, const sockaddr* name, int nameLen) override {
        return ::bind(Native(s), reinterpret_cast<const ::sockaddr*>(name), nameLen);
    }

    int listen(SOCKET s, int backlog) override { return ::listen(Native(s), backlog); }

    SOCKET accept(SOCKET s, sockaddr* addr, int* addrLen) override {
        ::SOCKET a = ::accept(Native(s), reinterpret_cast<::sockaddr*>(addr), addrLen);
        return a == NATIVE_INVALID_SOCKET ? win32::OUR_INVALID_SOCKET : static_cast<SOCKET>(a);
    }

    // Our option values and linger structure are the system's own.
    int setsockopt(SOCKET s, int level, int name, const char* value, int valueLen) override {
        return ::setsockopt(Native(s), level, name, value, valueLen);
    }

    // GetTickCount, with its wrap-arounds (every 49.7 days) counted; Windows XP has no other.
    std::uint64_t TickCountMs() override {
        const DWORD now = ::GetTickCount();
        if (now < m_lastTick)
            m_tickWraps += std::uint64_t{1} << 32;
        m_lastTick = now;
        return m_tickWraps + now;
    }

private:
    DWORD m_lastTick = 0;
    std::uint64_t m_tickWraps = 0;

    static ::SOCKET Native(SOCKET s) {
        return s == win32::OUR_INVALID_SOCKET ? NATIVE_INVALID_SOCKET : static_cast<::SOCKET>(s);
    }
};

// Made on first use and never destroyed: a link that is still open when the process ends
// closes its socket from a destructor that may run after every other static object's.
Win32SocketApi& TheApi() {
    static Win32SocketApi& api = *new Win32SocketApi;
    return api;
}

} // namespace

SocketApi& NativeSocketApi() {
    return TheApi();
}

ServerSocketApi& NativeServerSocketApi() {
    return TheApi();
}

} // namespace plat
