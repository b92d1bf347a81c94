// The operating system's sockets, passed through: a base for tests that watch what the link does.
#pragma once

#include "platform/Winsock.h"

namespace testing_support {

// Every call goes on to the native sockets; a subclass overrides what it wants to note and
// calls the base for the real work. The caller installs it (plat::SocketApiScope).
class ForwardingSocketApi : public plat::SocketApi {
public:
    int WSAStartup(plat::WORD v, plat::WSADATA* d) override { return m_os.WSAStartup(v, d); }
    int WSACleanup() override { return m_os.WSACleanup(); }
    plat::SOCKET socket(int af, int type, int protocol) override {
        return m_os.socket(af, type, protocol);
    }
    int connect(plat::SOCKET s, const plat::sockaddr* name, int nameLen) override {
        return m_os.connect(s, name, nameLen);
    }
    int ioctlsocket(plat::SOCKET s, long cmd, plat::u_long* argp) override {
        return m_os.ioctlsocket(s, cmd, argp);
    }
    int send(plat::SOCKET s, const char* buf, int len, int flags) override {
        return m_os.send(s, buf, len, flags);
    }
    int recv(plat::SOCKET s, char* buf, int len, int flags) override {
        return m_os.recv(s, buf, len, flags);
    }
    int WSAGetLastError() override { return m_os.WSAGetLastError(); }
    int shutdown(plat::SOCKET s, int how) override { return m_os.shutdown(s, how); }
    int closesocket(plat::SOCKET s) override { return m_os.closesocket(s); }
    void Sleep(std::uint32_t ms) override { m_os.Sleep(ms); }
    int select(int nfds, plat::fd_set* r, plat::fd_set* w, plat::fd_set* e,
               const plat::timeval* timeout) override {
        return m_os.select(nfds, r, w, e, timeout);
    }
    std::uint64_t TickCountMs() override { return m_os.TickCountMs(); }

private:
    plat::SocketApi& m_os = plat::NativeSocketApi();
};

} // namespace testing_support
