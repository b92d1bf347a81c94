// The listener with a full accept queue: a backlog of 0 and one connection in it.
#include "tests/support/FullListener.h"

#include <arpa/inet.h>
#include <cstring>
#include <initializer_list>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace testing_support {

// Holds a TCP listener whose queue is taken up by a client of its own, so that further connects
// stay unanswered until MakeRoom accepts that client. A bad address, or a failed bind, listen or
// connect, leaves Full() false.
FullListener::FullListener(const char* address, unsigned short port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    if (::inet_pton(AF_INET, address, &a.sin_addr) != 1)
        return;
    std::memcpy(m_address.bytes, &a.sin_addr, 4);
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    ::setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (::bind(m_listener, reinterpret_cast<sockaddr*>(&a), sizeof a) < 0 ||
        ::listen(m_listener, 0) < 0)
        return;
    m_filler = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The system completes this blocking connect without an accept, so success means that the
    // connection now sits in the queue.
    m_full = ::connect(m_filler, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
}

FullListener::~FullListener() {
    for (int fd : {m_accepted, m_filler, m_listener})
        if (fd >= 0)
            ::close(fd);
}

void FullListener::MakeRoom() {
    // Once an accept has succeeded, later calls return at once instead of blocking on an empty
    // queue.
    if (m_accepted < 0)
        m_accepted = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
}

} // namespace testing_support
