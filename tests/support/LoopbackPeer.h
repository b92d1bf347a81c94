// A bare robot on a loopback address for tests of the real socket mapping (POSIX only).
#pragma once

#include <string>

namespace testing_support {

// A POSIX socket listening on address:port with that backlog, or -1 when it cannot be had.
int ListenOn(const char* address, unsigned short port, int backlog);

class LoopbackPeer {
public:
    // Listens on address:port (a 127.x.y.z address); Listening() tells whether that worked.
    LoopbackPeer(const char* address, unsigned short port);
    ~LoopbackPeer();
    LoopbackPeer(const LoopbackPeer&) = delete;
    LoopbackPeer& operator=(const LoopbackPeer&) = delete;

    bool Listening() const { return m_listener >= 0; }
    // Takes the pending connection, waiting at most timeoutMs.
    bool Accept(int timeoutMs = 2000);
    // Reads exactly count bytes, waiting at most timeoutMs in all; returns what came.
    std::string Read(std::size_t count, int timeoutMs = 2000);
    bool Write(const std::string& bytes);
    // Ends the connection in order (FIN), or with a reset (RST).
    void Close();
    void Reset();

private:
    int m_listener = -1;
    int m_conn = -1;
};

} // namespace testing_support
