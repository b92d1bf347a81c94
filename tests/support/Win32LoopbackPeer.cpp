// The loopback robot on Windows: a listening Winsock 1.1 socket and one accepted connection.
#include "tests/support/LoopbackPeer.h"

#include <windows.h>
#include <winsock.h>

#include <algorithm>
#include <chrono>

namespace testing_support {

namespace {

// The handles are kept in the header's ints: a 32-bit handle, with INVALID_SOCKET as -1.
static_assert(sizeof(SOCKET) == sizeof(int), "a socket handle must fit an int");

SOCKET Handle(int s) {
    return static_cast<SOCKET>(s);
}
int Stored(SOCKET s) {
    return s == INVALID_SOCKET ? -1 : static_cast<int>(s);
}

// The peer may be made before the code under test has started Windows Sockets (or after it
// has cleaned up), so it holds a start-up of its own for the rest of the process.
bool SocketsStarted() {
    struct Startup {
        Startup() {
            WSADATA data;
            ok = ::WSAStartup(MAKEWORD(1, 1), &data) == 0;
        }
        ~Startup() {
            if (ok)
                ::WSACleanup();
        }
        bool ok = false;
    };
    static Startup startup;
    return startup.ok;
}

// True when s has something to read (a byte, a connection, or its end) within timeoutMs.
bool Readable(int s, long timeoutMs) {
    fd_set set;
    FD_ZERO(&set);
    FD_SET(Handle(s), &set);
    timeval t{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
    return ::select(0, &set, nullptr, nullptr, &t) == 1;
}

} // namespace

LoopbackPeer::LoopbackPeer(const char* address, unsigned short port) {
    if (!SocketsStarted())
        return;
    SOCKET s = ::socket(AF_INET, SOCK_STREAM, 0);
    if (s == INVALID_SOCKET)
        return;
    BOOL one = TRUE;
    ::setsockopt(s, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&one), sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = ::htons(port);
    a.sin_addr.s_addr = ::inet_addr(address);
    if (a.sin_addr.s_addr == INADDR_NONE ||
        ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == SOCKET_ERROR ||
        ::listen(s, 4) == SOCKET_ERROR) {
        ::closesocket(s);
        return;
    }
    m_listener = Stored(s);
}

LoopbackPeer::~LoopbackPeer() {
    Close();
    if (m_listener >= 0)
        ::closesocket(Handle(m_listener));
}

bool LoopbackPeer::Accept(int timeoutMs) {
    if (m_listener < 0 || !Readable(m_listener, timeoutMs))
        return false;
    m_conn = Stored(::accept(Handle(m_listener), nullptr, nullptr));
    return m_conn >= 0;
}

std::string LoopbackPeer::Read(std::size_t count, int timeoutMs) {
    std::string out;
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (m_conn >= 0 && out.size() < count) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                        end - std::chrono::steady_clock::now())
                        .count();
        if (left <= 0 || !Readable(m_conn, static_cast<long>(left)))
            break;
        char buf[512];
        int n = ::recv(Handle(m_conn), buf,
                       static_cast<int>(std::min(sizeof buf, count - out.size())), 0);
        if (n <= 0)
            break;
        out.append(buf, static_cast<std::size_t>(n));
    }
    return out;
}

bool LoopbackPeer::Write(const std::string& bytes) {
    return m_conn >= 0 && ::send(Handle(m_conn), bytes.data(), static_cast<int>(bytes.size()), 0) ==
                              static_cast<int>(bytes.size());
}

void LoopbackPeer::Close() {
    if (m_conn >= 0)
        ::closesocket(Handle(m_conn));
    m_conn = -1;
}

void LoopbackPeer::Reset() {
    if (m_conn < 0)
        return;
    // Closing with a zero linger time aborts the connection: the other end sees a reset.
    // wine 8 does not pass the linger time on and closes in order, so under wine the other
    // end sees the end of the connection first and a reset only when it sends.
    linger l{1, 0};
    ::setsockopt(Handle(m_conn), SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&l),
                 sizeof l);
    Close();
}

} // namespace testing_support
