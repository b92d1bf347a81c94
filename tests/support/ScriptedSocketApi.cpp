// The scripted robot: bytes, closing and errors on a virtual clock.
#include "tests/support/ScriptedSocketApi.h"

#include <algorithm>
#include <cstring>

namespace testing_support {

using namespace plat;

// m_scope is given this object on construction, so the script and its clock start together: time
// 0, nothing queued, no socket open.
ScriptedSocketApi::ScriptedSocketApi() : m_scope(*this) {}
ScriptedSocketApi::~ScriptedSocketApi() = default;

// Keeps m_incoming in ascending atMs, which recv relies on because it looks only at the front.
// Chunks with equal times keep the order of the calls: with chunks at 5, 10 and 20, a new one at
// 10 goes just before 20.
void ScriptedSocketApi::PeerSends(const std::string& bytes, std::uint64_t atMs) {
    Chunk c{bytes, atMs};
    // m_readOffset counts into the front chunk, so a newcomer placed ahead of a half-read one
    // would have its own first bytes skipped.
    auto pos = std::upper_bound(m_incoming.begin(), m_incoming.end(), atMs,
                                [](std::uint64_t t, const Chunk& k) { return t < k.atMs; });
    // A chunk that is partly read stays first.
    if (pos == m_incoming.begin() && m_readOffset > 0)
        ++pos;
    m_incoming.insert(pos, c);
}

void ScriptedSocketApi::PeerCloses(std::uint64_t atMs) {
    m_closeAtMs = atMs;
}

// recv tests this moment before it looks at the queue, so bytes still unread by then are withheld.
// send does not consult it.
void ScriptedSocketApi::PeerFails(int wsaError, std::uint64_t atMs) {
    m_failAtMs = atMs;
    m_failError = wsaError;
}

// Counts chunks that are not due yet as well. Chunks of 5 and 3 bytes with 2 already read give 6.
std::size_t ScriptedSocketApi::PendingBytes() const {
    std::size_t n = 0;
    for (const Chunk& c : m_incoming)
        n += c.bytes.size();
    return n - m_readOffset;
}

int ScriptedSocketApi::Fail(int code) {
    m_lastError = code;
    return SOCKET_ERROR;
}

int ScriptedSocketApi::WSAStartup(WORD, WSADATA* data) {
    ++m_startupCalls;
    if (failStartup)
        return failStartup;
    if (data)
        std::memset(data, 0, sizeof *data);
    return 0;
}

// There is one handle for the whole script, and m_open decides whether it is valid. After
// closesocket it fails with WSAENOTSOCK until socket is called again.
SOCKET ScriptedSocketApi::socket(int, int, int) {
    if (failSocket) {
        m_lastError = WSAEMFILE;
        return INVALID_SOCKET;
    }
    m_open = true;
    return kSocket;
}

int ScriptedSocketApi::connect(SOCKET s, const sockaddr* name, int) {
    if (!IsOurSocket(s))
        return Fail(WSAENOTSOCK);
    sockaddr_in in;
    // Address and port are recorded before failConnect is tested, so a test can also see where a
    // refused connect was headed.
    std::memcpy(&in, name, sizeof in);
    connectedBytes[0] = in.sin_addr.S_un.S_un_b.s_b1;
    connectedBytes[1] = in.sin_addr.S_un.S_un_b.s_b2;
    connectedBytes[2] = in.sin_addr.S_un.S_un_b.s_b3;
    connectedBytes[3] = in.sin_addr.S_un.S_un_b.s_b4;
    // The port is in network byte order. Reading it byte by byte gives the same number on any
    // host: 0x1F, 0x90 becomes 8080.
    const auto* port = reinterpret_cast<const unsigned char*>(&in.sin_port);
    connectedPort = (port[0] << 8) | port[1];
    if (failConnect)
        return Fail(connectError);
    return 0;
}

int ScriptedSocketApi::ioctlsocket(SOCKET s, long cmd, plat::u_long* argp) {
    if (!IsOurSocket(s))
        return Fail(WSAENOTSOCK);
    if (cmd == FIONBIO && argp)
        m_nonBlocking = *argp != 0;
    return 0;
}

int ScriptedSocketApi::send(SOCKET s, const char* buf, int len, int) {
    if (!IsOurSocket(s))
        return Fail(WSAENOTSOCK);
    if (failSend)
        return Fail(WSAECONNRESET);
    // The counter moves only once the closing moment has come. With the default of 1, the first
    // send compares 0 >= 1 and succeeds, the second compares 1 >= 1 and fails.
    if (m_nowMs >= m_closeAtMs && m_sendsAfterClose++ >= sendErrorAfterPeerClose)
        return Fail(WSAECONNRESET);
    std::string bytes(buf, static_cast<std::size_t>(len));
    m_sent.push_back({bytes, m_nowMs});
    // Runs after the send is recorded. A hook that calls PeerSends without a time makes its answer
    // readable at the very next recv.
    if (onSend)
        onSend(bytes);
    return len;
}

int ScriptedSocketApi::recv(SOCKET s, char* buf, int len, int) {
    ++m_recvCalls;
    recvLengths.push_back(len);
    if (!IsOurSocket(s))
        return Fail(WSAENOTSOCK);
    if (m_nowMs >= m_failAtMs)
        return Fail(m_failError);
    int copied = 0;
    // Joins all due chunks like a TCP stream, without keeping message borders. With "AB" and "CDE"
    // due and len 4 it gives "ABCD" and leaves m_readOffset at 2 in the second chunk.
    while (copied < len && !m_incoming.empty() && m_incoming.front().atMs <= m_nowMs) {
        Chunk& c = m_incoming.front();
        std::size_t n = std::min<std::size_t>(len - copied, c.bytes.size() - m_readOffset);
        std::memcpy(buf + copied, c.bytes.data() + m_readOffset, n);
        copied += static_cast<int>(n);
        m_readOffset += n;
        if (m_readOffset == c.bytes.size()) {
            m_incoming.erase(m_incoming.begin());
            m_readOffset = 0;
        }
    }
    if (copied > 0)
        return copied;
    // Reached only when no byte was due, so data comes before the closing, and the closing before
    // WSAEWOULDBLOCK.
    if (m_nowMs >= m_closeAtMs)
        return 0;
    return Fail(WSAEWOULDBLOCK);
}

int ScriptedSocketApi::closesocket(SOCKET s) {
    if (!IsOurSocket(s))
        return Fail(WSAENOTSOCK);
    m_open = false;
    ++m_closed;
    return 0;
}

void ScriptedSocketApi::Sleep(std::uint32_t ms) {
    m_sleeps.push_back(ms);
    m_sleptMs += ms;
    m_nowMs += ms;
}

} // namespace testing_support
