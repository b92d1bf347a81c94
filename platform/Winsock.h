// The Windows Sockets 1.1 subset and Sleep that the robot link uses, under their own names.
#pragma once

#include <cstdint>

namespace plat {

using u_char = unsigned char;
using u_short = std::uint16_t;
using u_long = std::uint32_t;
using WORD = std::uint16_t;
using SOCKET = std::uint32_t;

constexpr SOCKET INVALID_SOCKET = ~SOCKET{0};
constexpr int SOCKET_ERROR = -1;

constexpr int AF_INET = 2;
constexpr int SOCK_STREAM = 1;
constexpr long FIONBIO = 0x8004667EL; // the Winsock value; only its meaning matters here
// The same request under a name that no system header defines as a macro (POSIX's
// <sys/ioctl.h> has its own FIONBIO), for the backends.
constexpr long FIONBIO_REQUEST = FIONBIO;

constexpr int SD_RECEIVE = 0;
constexpr int SD_SEND = 1;

// Error codes reported by WSAGetLastError. Only WSAEWOULDBLOCK is told apart by the link;
// the others are there so that a backend can report something meaningful.
constexpr int WSAEINTR = 10004;
constexpr int WSAEBADF = 10009;
constexpr int WSAEFAULT = 10014;
constexpr int WSAEINVAL = 10022;
constexpr int WSAEMFILE = 10024;
constexpr int WSAEWOULDBLOCK = 10035;
constexpr int WSAENOTSOCK = 10038;
constexpr int WSAEAFNOSUPPORT = 10047;
constexpr int WSAENETDOWN = 10050;
constexpr int WSAENETUNREACH = 10051;
constexpr int WSAECONNABORTED = 10053;
constexpr int WSAECONNRESET = 10054;
constexpr int WSAENOBUFS = 10055;
constexpr int WSAENOTCONN = 10057;
constexpr int WSAESHUTDOWN = 10058;
constexpr int WSAETIMEDOUT = 10060;
constexpr int WSAECONNREFUSED = 10061;
constexpr int WSAEHOSTUNREACH = 10065;
constexpr int WSASYSNOTREADY = 10091;
constexpr int WSANOTINITIALISED = 10093;

constexpr WORD MAKEWORD(unsigned low, unsigned high) {
    return static_cast<WORD>((low & 0xFF) | ((high & 0xFF) << 8));
}

struct WSADATA {
    WORD wVersion;
    WORD wHighVersion;
    char szDescription[257];
    char szSystemStatus[129];
};

struct in_addr {
    union {
        struct {
            u_char s_b1, s_b2, s_b3, s_b4;
        } S_un_b;
        u_long S_addr;
    } S_un;
};

struct sockaddr {
    u_short sa_family;
    char sa_data[14];
};

struct sockaddr_in {
    short sin_family;
    u_short sin_port;
    in_addr sin_addr;
    char sin_zero[8];
};

// Winsock's socket set: a count and the sockets themselves, at most 64 of them. The name of
// the size is our own, since the systems define FD_SETSIZE as a macro.
constexpr unsigned SOCKET_SET_SIZE = 64;
struct fd_set {
    unsigned fd_count;
    SOCKET fd_array[SOCKET_SET_SIZE];
};

struct timeval {
    long tv_sec;
    long tv_usec;
};

int WSAStartup(WORD versionRequested, WSADATA* data);
int WSACleanup();
SOCKET socket(int af, int type, int protocol);
u_short htons(u_short hostShort);
int connect(SOCKET s, const sockaddr* name, int nameLen);
int ioctlsocket(SOCKET s, long cmd, u_long* argp);
int send(SOCKET s, const char* buf, int len, int flags);
int recv(SOCKET s, char* buf, int len, int flags);
int WSAGetLastError();
int shutdown(SOCKET s, int how);
int closesocket(SOCKET s);
// Winsock's select: on return each set holds those of its sockets that are ready. A socket
// whose non-blocking connect has succeeded is ready for writing; one whose connect has
// failed is in the exception set. The count of ready entries, 0 when the time ran out.
int select(int nfds, fd_set* readfds, fd_set* writefds, fd_set* exceptfds, const timeval* timeout);
void Sleep(std::uint32_t milliseconds);
// Milliseconds on a clock that only moves forward, from some fixed moment (virtual in tests).
std::uint64_t TickCountMs();
// How long this thread has waited in Sleep so far: the time the link's own pauses and a
// program's waits between steps have taken, on the same clock as the sockets (virtual in tests).
// Work run side by side (platform/Parallel.h) carries it on from the thread that started it.
std::uint64_t WaitedMs();
// The same count, to be set by the side-by-side runner only.
std::uint64_t& ThisThreadWaitedMs();

// Everything above goes through one SocketApi. By default that is the operating system's;
// a test installs its own (a scripted peer, a virtual clock) for the lifetime of a
// SocketApiScope, which puts the previous one back when it ends.
class SocketApi {
public:
    virtual ~SocketApi() = default;
    virtual int WSAStartup(WORD versionRequested, WSADATA* data) = 0;
    virtual int WSACleanup() = 0;
    virtual SOCKET socket(int af, int type, int protocol) = 0;
    virtual int connect(SOCKET s, const sockaddr* name, int nameLen) = 0;
    virtual int ioctlsocket(SOCKET s, long cmd, u_long* argp) = 0;
    virtual int send(SOCKET s, const char* buf, int len, int flags) = 0;
    virtual int recv(SOCKET s, char* buf, int len, int flags) = 0;
    virtual int WSAGetLastError() = 0;
    virtual int shutdown(SOCKET s, int how) = 0;
    virtual int closesocket(SOCKET s) = 0;
    virtual void Sleep(std::uint32_t milliseconds) = 0;
    // Only programs that wait on many sockets at once use these; a fake that never meets one
    // need not have them.
    virtual int select(int nfds, fd_set* readfds, fd_set* writefds, fd_set* exceptfds,
                       const timeval* timeout);
    virtual std::uint64_t TickCountMs();
};

// The operating system's sockets and sleep (POSIX or Winsock, chosen by the build).
SocketApi& NativeSocketApi();

class SocketApiScope {
public:
    explicit SocketApiScope(SocketApi& api);
    ~SocketApiScope();
    SocketApiScope(const SocketApiScope&) = delete;
    SocketApiScope& operator=(const SocketApiScope&) = delete;

private:
    SocketApi* m_previous;
};

} // namespace plat
