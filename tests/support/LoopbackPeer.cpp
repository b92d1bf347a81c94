// The loopback robot: a listening POSIX socket and one accepted connection.
#include "tests/support/LoopbackPeer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

namespace testing_support {

namespace {
// Plays the far end of a TCP connection: the constructor listens, Accept takes a client, Read and
// Write move bytes, and Close or Reset ends it. Failures come back as false or as a string shorter
// than asked for. While m_conn is -1 there is no client, and the calls that use it do nothing.
constexpr int PEER_BACKLOG = 4;
} // namespace

int ListenOn(const char* address, unsigned short port, int backlog) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    // Lets bind succeed while connections of an earlier test on this port are still in TIME_WAIT.
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    if (::inet_pton(AF_INET, address, &a.sin_addr) != 1 ||
        ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) < 0 || ::listen(fd, backlog) < 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

LoopbackPeer::LoopbackPeer(const char* address, unsigned short port)
    : m_listener(ListenOn(address, port, PEER_BACKLOG)) {}

LoopbackPeer::~LoopbackPeer() {
    Close();
    if (m_listener >= 0)
        ::close(m_listener);
}

bool LoopbackPeer::Accept(int timeoutMs) {
    pollfd p{m_listener, POLLIN, 0};
    // accept4 has no timeout of its own, so poll does the waiting.
    if (m_listener < 0 || ::poll(&p, 1, timeoutMs) != 1)
        return false;
    m_conn = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
    return m_conn >= 0;
}

std::string LoopbackPeer::Read(std::size_t count, int timeoutMs) {
    std::string out;
    // One deadline for all pieces: with 2000 ms, a first piece after 1500 ms leaves 500 ms for the
    // rest.
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (m_conn >= 0 && out.size() < count) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                        end - std::chrono::steady_clock::now())
                        .count();
        pollfd p{m_conn, POLLIN, 0};
        if (left <= 0 || ::poll(&p, 1, static_cast<int>(left)) != 1)
            break;
        char buf[512];
        // Never asks for more than is missing, so bytes after count stay in the socket for the
        // next Read.
        ssize_t n = ::recv(m_conn, buf, std::min(sizeof buf, count - out.size()), 0);
        if (n <= 0)
            break;
        out.append(buf, static_cast<std::size_t>(n));
    }
    return out;
}

bool LoopbackPeer::Write(const std::string& bytes) {
    // MSG_NOSIGNAL makes a write to a closed connection return an error instead of raising
    // SIGPIPE.
    return m_conn >= 0 && ::send(m_conn, bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
                              static_cast<ssize_t>(bytes.size());
}

void LoopbackPeer::Close() {
    if (m_conn >= 0)
        ::close(m_conn);
    m_conn = -1;
}

void LoopbackPeer::Reset() {
    if (m_conn < 0)
        return;
    // Lingering for zero seconds makes close send a reset.
    linger l{1, 0};
    ::setsockopt(m_conn, SOL_SOCKET, SO_LINGER, &l, sizeof l);
    Close();
}

} // namespace testing_support
