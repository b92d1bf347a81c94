// The socket calls mapped onto POSIX sockets, with Winsock's error codes.
#include "platform/posix/PosixSocketApi.h"
#include "platform/Winsock.h"
#include "platform/WinsockServer.h"

// Names that the system headers below define as macros, taken under others first.
namespace plat::posix {
constexpr int OUR_SOL_SOCKET = SOL_SOCKET;
constexpr int OUR_SO_LINGER = SO_LINGER;
} // namespace plat::posix

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace plat {

namespace {

int ToWsaError(int e) {
    switch (e) {
    case EAGAIN:
#if EWOULDBLOCK != EAGAIN
    case EWOULDBLOCK:
#endif
    case EINPROGRESS:
        return WSAEWOULDBLOCK;
    case EINTR:
        return WSAEINTR;
    case EBADF:
        return WSAEBADF;
    case EFAULT:
        return WSAEFAULT;
    case EINVAL:
        return WSAEINVAL;
    case EMFILE:
    case ENFILE:
        return WSAEMFILE;
    case ENOTSOCK:
        return WSAENOTSOCK;
    case EAFNOSUPPORT:
        return WSAEAFNOSUPPORT;
    case ENETDOWN:
        return WSAENETDOWN;
    case ENETUNREACH:
        return WSAENETUNREACH;
    case ECONNABORTED:
        return WSAECONNABORTED;
    case ECONNRESET:
        return WSAECONNRESET;
    case ENOBUFS:
    case ENOMEM:
        return WSAENOBUFS;
    case ENOTCONN:
        return WSAENOTCONN;
    case EPIPE:
        return WSAESHUTDOWN;
    case ETIMEDOUT:
        return WSAETIMEDOUT;
    case ECONNREFUSED:
        return WSAECONNREFUSED;
    case EHOSTUNREACH:
        return WSAEHOSTUNREACH;
    case EADDRINUSE:
        return WSAEADDRINUSE;
    case EADDRNOTAVAIL:
        return WSAEADDRNOTAVAIL;
    case EACCES:
    case EPERM:
        return WSAEACCES;
    default:
        return WSAEFAULT;
    }
}

// A descriptor beyond what SOCKET can carry (or negative) is never a valid socket.
bool ValidFd(SOCKET s) {
    return s != INVALID_SOCKET && s <= 0x7FFFFFFFu;
}

// Windows gives up a connection request that nobody answers after two retries (3 + 6 + 12 s);
// Linux would go on for about two minutes. The robot's user waits as long as on Windows.
constexpr unsigned DEFAULT_CONNECT_TIMEOUT_MS = 21000;
unsigned g_connectTimeoutMs = DEFAULT_CONNECT_TIMEOUT_MS;

// Waits for a connect in progress on a non-blocking descriptor to end; its errno, 0 once
// connected. A signal only interrupts the wait: the connect goes on, and the wait with it,
// until the same deadline.
int AwaitConnect(int fd, unsigned timeoutMs) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return ETIMEDOUT;
        pollfd p{fd, POLLOUT, 0};
        int r = ::poll(&p, 1, static_cast<int>(left));
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0)
            return errno;
        if (r == 0)
            continue; // the deadline is checked above
        int error = 0;
        socklen_t len = sizeof error;
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) < 0)
            return errno;
        return error;
    }
}

// Our IPv4 address as the system's; 0, or the error that a call given it reports.
int NativeAddress(const sockaddr* name, int nameLen, ::sockaddr_in& native) {
    if (!name || nameLen < static_cast<int>(sizeof(sockaddr_in)))
        return WSAEFAULT;
    sockaddr_in in;
    std::memcpy(&in, name, sizeof in);
    if (in.sin_family != AF_INET)
        return WSAEAFNOSUPPORT;
    native = {};
    native.sin_family = PF_INET;
    native.sin_port = in.sin_port;                  // already in network order
    std::memcpy(&native.sin_addr, &in.sin_addr, 4); // bytes in address order
    return 0;
}

class PosixSocketApi final : public SocketApi, public ServerSocketApi {
public:
    int WSAStartup(WORD, WSADATA* data) override {
        if (data) {
            std::memset(data, 0, sizeof *data);
            data->wVersion = MAKEWORD(1, 1);
            data->wHighVersion = MAKEWORD(1, 1);
            std::strncpy(data->szDescription, "POSIX sockets", sizeof data->szDescription - 1);
            std::strncpy(data->szSystemStatus, "Running", sizeof data->szSystemStatus - 1);
        }
        return 0;
    }

    int WSACleanup() override { return 0; }

    SOCKET socket(int af, int type, int protocol) override {
        if (af != AF_INET || type != SOCK_STREAM) {
            m_lastError = WSAEAFNOSUPPORT;
            return INVALID_SOCKET;
        }
        int fd = ::socket(PF_INET, ::SOCK_STREAM | SOCK_CLOEXEC, protocol);
        if (fd < 0) {
            m_lastError = ToWsaError(errno);
            return INVALID_SOCKET;
        }
        return static_cast<SOCKET>(fd);
    }

    int connect(SOCKET s, const sockaddr* name, int nameLen) override {
        if (!ValidFd(s))
            return Fail(WSAENOTSOCK);
        ::sockaddr_in native;
        if (const int error = NativeAddress(name, nameLen, native); error != 0)
            return Fail(error);
        const int fd = static_cast<int>(s);
        const int flags = ::fcntl(fd, F_GETFL);
        if (flags < 0)
            return Fail(ToWsaError(errno));
        const auto* to = reinterpret_cast<const ::sockaddr*>(&native);
        if (flags & O_NONBLOCK) {
            // A non-blocking socket reports the connect in progress, as Winsock does.
            if (::connect(fd, to, sizeof native) < 0)
                return Fail(ToWsaError(errno));
            return 0;
        }
        // A blocking connect, made of a non-blocking one and a bounded wait for it, so that
        // it ends when Windows would end it, and a signal that interrupts the wait leaves
        // the connect in progress alone instead of starting it again.
        if (::fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0)
            return Fail(ToWsaError(errno));
        int error = 0;
        if (::connect(fd, to, sizeof native) < 0)
            error = errno == EINPROGRESS || errno == EINTR ? AwaitConnect(fd, g_connectTimeoutMs)
                                                           : errno;
        ::fcntl(fd, F_SETFL, flags);
        if (error != 0)
            return Fail(ToWsaError(error));
        return 0;
    }

    int ioctlsocket(SOCKET s, long cmd, u_long* argp) override {
        if (!ValidFd(s))
            return Fail(WSAENOTSOCK);
        if (cmd != FIONBIO_REQUEST || !argp)
            return Fail(WSAEINVAL);
        int fd = static_cast<int>(s);
        int flags = ::fcntl(fd, F_GETFL);
        if (flags < 0)
            return Fail(ToWsaError(errno));
        flags = *argp ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
        if (::fcntl(fd, F_SETFL, flags) < 0)
            return Fail(ToWsaError(errno));
        return 0;
    }

    int send(SOCKET s, const char* buf, int len, int) override {
        if (!ValidFd(s))
            return Fail(WSAENOTSOCK);
        if (len < 0 || (len > 0 && !buf))
            return Fail(WSAEFAULT);
        ssize_t r;
        // MSG_NOSIGNAL: a send on a connection that the robot has closed must fail with an
        // error, not end the program with SIGPIPE as Linux would by default.
        do {
            r = ::send(static_cast<int>(s), buf, static_cast<size_t>(len), MSG_NOSIGNAL);
        } while (r < 0 && errno == EINTR);
        if (r < 0)
            return Fail(ToWsaError(errno));
        return static_cast<int>(r);
    }

    int recv(SOCKET s, char* buf, int len, int) override {
        if (!ValidFd(s))
            return Fail(WSAENOTSOCK);
        if (len < 0 || (len > 0 && !buf))
            return Fail(WSAEFAULT);
        ssize_t r;
        do {
            r = ::recv(static_cast<int>(s), buf, static_cast<size_t>(len), 0);
        } while (r < 0 && errno == EINTR);
        if (r < 0)
            return Fail(ToWsaError(errno));
        return static_cast<int>(r);
    }

    int WSAGetLastError() override { return m_lastError; }

    int shutdown(SOCKET s, int how) override {
        if (!ValidFd(s))
            return Fail(WSAENOTSOCK);
        int native = how == SD_RECEIVE ? SHUT_RD : how == SD_SEND ? SHUT_WR : SHUT_RDWR;
        if (::shutdown(static_cast<int>(s), native) < 0)
            return Fail(ToWsaError(errno));
        return 0;
    }

    int closesocket(SOCKET s) override {
        if (!ValidFd(s))
            return Fail(WSAENOTSOCK);
        if (::close(static_cast<int>(s)) < 0 && errno != EINTR)
            return Fail(ToWsaError(errno));
        return 0;
    }

    // Winsock's select on poll, which has no limit on descriptor numbers. A socket waited on
    // for writing or for an exception is one whose connect is in progress: once poll reports
    // it, its pending error tells the two apart, as Winsock's sets do.
    int select(int, fd_set* readfds, fd_set* writefds, fd_set* exceptfds,
               const timeval* timeout) override {
        std::vector<pollfd> polled;
        auto add = [&polled](const fd_set* set, short events) {
            if (!set)
                return true;
            if (set->fd_count > SOCKET_SET_SIZE)
                return false;
            for (unsigned i = 0; i < set->fd_count; ++i) {
                const SOCKET s = set->fd_array[i];
                if (!ValidFd(s))
                    return false;
                auto it = std::find_if(polled.begin(), polled.end(), [s](const pollfd& p) {
                    return p.fd == static_cast<int>(s);
                });
                if (it == polled.end())
                    polled.push_back({static_cast<int>(s), events, 0});
                else
                    it->events = static_cast<short>(it->events | events);
            }
            return true;
        };
        if (!add(readfds, POLLIN) || !add(writefds, POLLOUT) || !add(exceptfds, POLLOUT))
            return Fail(WSAEINVAL);
        if (polled.empty())
            return Fail(WSAEINVAL); // as Winsock: nothing to wait for is an error
        int waitMs = -1;
        if (timeout) {
            if (timeout->tv_sec < 0 || timeout->tv_usec < 0)
                return Fail(WSAEINVAL);
            const long long ms =
                static_cast<long long>(timeout->tv_sec) * 1000 + (timeout->tv_usec + 999) / 1000;
            waitMs = static_cast<int>(std::min<long long>(ms, INT_MAX));
        }
        const int r = ::poll(polled.data(), polled.size(), waitMs);
        if (r < 0)
            return Fail(ToWsaError(errno));
        auto ready = [&polled](SOCKET s) -> const pollfd& {
            return *std::find_if(polled.begin(), polled.end(),
                                 [s](const pollfd& p) { return p.fd == static_cast<int>(s); });
        };
        // Whether a reported connect failed; asked once per socket, since asking clears it.
        std::vector<std::pair<int, bool>> failed;
        auto connectFailed = [&failed](int fd) {
            for (const auto& [known, yes] : failed)
                if (known == fd)
                    return yes;
            int error = 0;
            socklen_t len = sizeof error;
            const bool yes = ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) < 0 || error;
            failed.emplace_back(fd, yes);
            return yes;
        };
        constexpr short DONE = POLLOUT | POLLERR | POLLHUP;
        int count = 0;
        auto keep = [&count](fd_set* set, auto&& isReady) {
            if (!set)
                return;
            unsigned kept = 0;
            for (unsigned i = 0; i < set->fd_count; ++i) {
                if (isReady(set->fd_array[i]))
                    set->fd_array[kept++] = set->fd_array[i];
            }
            set->fd_count = kept;
            count += static_cast<int>(kept);
        };
        keep(readfds,
             [&](SOCKET s) { return (ready(s).revents & (POLLIN | POLLERR | POLLHUP)) != 0; });
        keep(writefds, [&](SOCKET s) {
            const pollfd& p = ready(s);
            return (p.revents & DONE) && !connectFailed(p.fd);
        });
        keep(exceptfds, [&](SOCKET s) {
            const pollfd& p = ready(s);
            return (p.revents & DONE) && connectFailed(p.fd);
        });
        return count;
    }

    std::uint64_t TickCountMs() override {
        return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                              std::chrono::steady_clock::now().time_since_epoch())
                                              .count());
    }

    int bind(SOCKET s, const sockaddr* name, int nameLen) override {
        if (!ValidFd(s))
            return Fail(WSAENOTSOCK);
        ::sockaddr_in native;
        if (const int error = NativeAddress(name, nameLen, native); error != 0)
            return Fail(error);
        const int fd = static_cast<int>(s);
        // Windows lets a listener take a port whose last connections are still in TIME_WAIT;
        // Linux only with SO_REUSEADDR, which still refuses a port that another one listens on.
        const int yes = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        if (::bind(fd, reinterpret_cast<const ::sockaddr*>(&native), sizeof native) < 0)
            return Fail(ToWsaError(errno));
        return 0;
    }

    int listen(SOCKET s, int backlog) override {
        if (!ValidFd(s))
            return Fail(WSAENOTSOCK);
        if (::listen(static_cast<int>(s), backlog) < 0)
            return Fail(ToWsaError(errno));
        return 0;
    }

    SOCKET accept(SOCKET s, sockaddr* addr, int* addrLen) override {
        if (!ValidFd(s)) {
            Fail(WSAENOTSOCK);
            return INVALID_SOCKET;
        }
        if (addr && (!addrLen || *addrLen < static_cast<int>(sizeof(sockaddr_in)))) {
            Fail(WSAEFAULT);
            return INVALID_SOCKET;
        }
        const int listener = static_cast<int>(s);
        ::sockaddr_in peer{};
        socklen_t len = sizeof peer;
        int fd;
        do {
            fd = ::accept4(listener, reinterpret_cast<::sockaddr*>(&peer), &len, SOCK_CLOEXEC);
        } while (fd < 0 && errno == EINTR);
        if (fd < 0) {
            Fail(ToWsaError(errno));
            return INVALID_SOCKET;
        }
        // As with Winsock, the new socket keeps the listener's blocking mode.
        const int flags = ::fcntl(listener, F_GETFL);
        if (flags >= 0 && (flags & O_NONBLOCK))
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
        if (addr) {
            sockaddr_in out{};
            out.sin_family = AF_INET;
            out.sin_port = peer.sin_port;
            std::memcpy(&out.sin_addr, &peer.sin_addr, 4);
            std::memcpy(addr, &out, sizeof out);
            *addrLen = sizeof out;
        }
        return static_cast<SOCKET>(fd);
    }

    int setsockopt(SOCKET s, int level, int name, const char* value, int valueLen) override {
        if (!ValidFd(s))
            return Fail(WSAENOTSOCK);
        if (level != posix::OUR_SOL_SOCKET || name != posix::OUR_SO_LINGER)
            return Fail(WSAENOPROTOOPT);
        if (!value || valueLen < static_cast<int>(sizeof(plat::linger)))
            return Fail(WSAEFAULT);
        plat::linger in;
        std::memcpy(&in, value, sizeof in);
        const ::linger native{in.l_onoff, in.l_linger};
        if (::setsockopt(static_cast<int>(s), SOL_SOCKET, SO_LINGER, &native, sizeof native) < 0)
            return Fail(ToWsaError(errno));
        return 0;
    }

    void Sleep(std::uint32_t ms) override {
        timespec t{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
        while (::nanosleep(&t, &t) < 0 && errno == EINTR) {
        }
    }

private:
    int Fail(int code) {
        m_lastError = code;
        return SOCKET_ERROR;
    }

    // Each thread has its own last error, as with Winsock: robots on threads of their own
    // must not read each other's.
    static thread_local int m_lastError;
};

thread_local int PosixSocketApi::m_lastError = 0;

// Made on first use and never destroyed: a link that is still open when the process ends
// closes its socket from a destructor that may run after every other static object's.
PosixSocketApi& TheApi() {
    static PosixSocketApi& api = *new PosixSocketApi;
    return api;
}

} // namespace

SocketApi& NativeSocketApi() {
    return TheApi();
}

ServerSocketApi& NativeServerSocketApi() {
    return TheApi();
}

namespace posix {

unsigned SetConnectTimeoutMs(unsigned ms) {
    unsigned previous = g_connectTimeoutMs;
    g_connectTimeoutMs = ms;
    return previous;
}

} // namespace posix

} // namespace plat
