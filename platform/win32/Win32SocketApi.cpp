// The socket calls handed to the real Windows Sockets 1.1 (wsock32).
// Our own header comes first: windows.h defines several of the same names as macros.
#include "platform/Winsock.h"

#include <cstring>
#include <windows.h>

namespace plat {

namespace {

class Win32SocketApi final : public SocketApi {
public:
    int WSAStartup(WORD versionRequested, WSADATA* data) override {
        ::WSADATA native;
        int r = ::WSAStartup(versionRequested, &native);
        if (r == 0 && data) {
            std::memset(data, 0, sizeof *data);
            data->wVersion = native.wVersion;
            data->wHighVersion = native.wHighVersion;
            std::strncpy(data->szDescription, native.szDescription, sizeof data->szDescription - 1);
            std::strncpy(data->szSystemStatus, native.szSystemStatus,
                         sizeof data->szSystemStatus - 1);
        }
        return r;
    }
    int WSACleanup() override { return ::WSACleanup(); }
    SOCKET socket(int af, int type, int protocol) override {
        ::SOCKET s = ::socket(af, type, protocol);
        return s == INVALID_SOCKET ? ~SOCKET{0} : static_cast<SOCKET>(s);
    }
    int connect(SOCKET s, const sockaddr* name, int nameLen) override {
        return ::connect(static_cast<::SOCKET>(s), reinterpret_cast<const ::sockaddr*>(name),
                         nameLen);
    }
    int ioctlsocket(SOCKET s, long cmd, u_long* argp) override {
        ::u_long v = argp ? *argp : 0;
        int r = ::ioctlsocket(static_cast<::SOCKET>(s), cmd, &v);
        if (argp) *argp = v;
        return r;
    }
    int send(SOCKET s, const char* buf, int len, int flags) override {
        return ::send(static_cast<::SOCKET>(s), buf, len, flags);
    }
    int recv(SOCKET s, char* buf, int len, int flags) override {
        return ::recv(static_cast<::SOCKET>(s), buf, len, flags);
    }
    int WSAGetLastError() override { return ::WSAGetLastError(); }
    int shutdown(SOCKET s, int how) override { return ::shutdown(static_cast<::SOCKET>(s), how); }
    int closesocket(SOCKET s) override { return ::closesocket(static_cast<::SOCKET>(s)); }
    void Sleep(std::uint32_t ms) override { ::Sleep(ms); }
};

} // namespace

SocketApi& NativeSocketApi() {
    static Win32SocketApi api;
    return api;
}

} // namespace plat
