// A robot address where connection requests go unanswered, on loopback (POSIX only).
#pragma once

#include "link/IpAddress4.h"

namespace testing_support {

// A listener whose accept queue is full: with a backlog of 0 the queue holds one
// connection, so a first client fills it and the system drops every further connection
// request without a word, as a firewall does. Accepting that first one makes room.
class FullListener {
public:
    FullListener(const char* address, unsigned short port);
    ~FullListener();
    FullListener(const FullListener&) = delete;
    FullListener& operator=(const FullListener&) = delete;

    // True once the queue is full.
    bool Full() const { return m_full; }
    IpAddress4 Address() const { return m_address; }
    // Takes the connection that fills the queue (safe to call from another thread).
    void MakeRoom();

private:
    IpAddress4 m_address{};
    int m_listener = -1;
    int m_filler = -1;
    int m_accepted = -1;
    bool m_full = false;
};

} // namespace testing_support
