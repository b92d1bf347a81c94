// The socket calls handed to the real Windows Sockets 1.1 (wsock32).
// Our own header comes first: windows.h defines several of the same names as macros, so
// the values that this file needs of ours are taken under other names before it comes in.
#include "platform/Winsock.h"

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

constexpr ::SOCKET NATIVE_INVALID_SOCKET = ~::SOCKET{0};

// Copies a fixed-size text field, always ending it with a NUL, even if the source has none.
template <std::size_t N, std::size_t M> void CopyText(char (&to)[N], const char (&from)[M]) {
    constexpr std::size_t n = (N < M ? N : M) - 1;
    std::memcpy(to, from, n);
    to[n] = '\0';
}

class Win32SocketApi final : public SocketApi {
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

private:
    static ::SOCKET Native(SOCKET s) {
        return s == win32::OUR_INVALID_SOCKET ? NATIVE_INVALID_SOCKET : static_cast<::SOCKET>(s);
    }
};

} // namespace

// Made on first use and never destroyed: a link that is still open when the process ends
// closes its socket from a destructor that may run after every other static object's.
SocketApi& NativeSocketApi() {
    static Win32SocketApi& api = *new Win32SocketApi;
    return api;
}

} // namespace plat
