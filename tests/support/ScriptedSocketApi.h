// A scripted robot and a virtual clock behind the platform's socket and sleep calls.
#pragma once

#include "platform/Winsock.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace testing_support {

// Time only moves when the code under test sleeps. The peer's bytes, its closing and its
// errors are scheduled on that clock; a hook on every send lets a test answer queries.
class ScriptedSocketApi : public plat::SocketApi {
public:
    struct SendRecord {
        std::string bytes;
        std::uint64_t atMs;
    };

    ScriptedSocketApi();
    ~ScriptedSocketApi() override;

    // --- the script -------------------------------------------------------------------
    // Bytes that the robot makes available at a moment of virtual time (default: now).
    void PeerSends(const std::string& bytes, std::uint64_t atMs);
    void PeerSends(const std::string& bytes) { PeerSends(bytes, m_nowMs); }
    // The robot closes the connection (recv gives 0 once its bytes are read).
    void PeerCloses(std::uint64_t atMs);
    void PeerCloses() { PeerCloses(m_nowMs); }
    // From then on recv fails with the given error (e.g. WSAECONNRESET).
    void PeerFails(int wsaError, std::uint64_t atMs);
    // Called after every successful send with the bytes sent.
    std::function<void(const std::string&)> onSend;

    int failStartup = 0;      // non-zero: WSAStartup returns this
    bool failSocket = false;  // socket() gives INVALID_SOCKET
    bool failConnect = false; // connect() fails, with connectError
    int connectError = plat::WSAECONNREFUSED;
    bool failSend = false;           // every send fails
    int sendErrorAfterPeerClose = 1; // sends after the peer closed: succeed this many, then fail

    // --- what happened ----------------------------------------------------------------
    std::uint64_t NowMs() const { return m_nowMs; }
    std::uint64_t SleptMs() const { return m_sleptMs; }
    const std::vector<std::uint32_t>& Sleeps() const { return m_sleeps; }
    const std::vector<SendRecord>& Sent() const { return m_sent; }
    // Just the bytes of every send, in order.
    std::vector<std::string> SentTexts() const {
        std::vector<std::string> texts;
        for (const SendRecord& s : m_sent)
            texts.push_back(s.bytes);
        return texts;
    }
    int RecvCalls() const { return m_recvCalls; }
    int StartupCalls() const { return m_startupCalls; }
    int ClosedSockets() const { return m_closed; }
    bool NonBlocking() const { return m_nonBlocking; }
    std::size_t PendingBytes() const;
    std::vector<int> recvLengths; // the length asked for by every recv

    // --- plat::SocketApi --------------------------------------------------------------
    int WSAStartup(plat::WORD, plat::WSADATA*) override;
    int WSACleanup() override { return 0; }
    plat::SOCKET socket(int af, int type, int protocol) override;
    int connect(plat::SOCKET s, const plat::sockaddr* name, int nameLen) override;
    int ioctlsocket(plat::SOCKET s, long cmd, plat::u_long* argp) override;
    int send(plat::SOCKET s, const char* buf, int len, int flags) override;
    int recv(plat::SOCKET s, char* buf, int len, int flags) override;
    int WSAGetLastError() override { return m_lastError; }
    int shutdown(plat::SOCKET, int) override { return 0; }
    int closesocket(plat::SOCKET s) override;
    void Sleep(std::uint32_t ms) override;

    // The address and port of the last connect, as the link wrote them.
    unsigned char connectedBytes[4] = {};
    unsigned connectedPort = 0;

private:
    struct Chunk {
        std::string bytes;
        std::uint64_t atMs;
    };
    bool IsOurSocket(plat::SOCKET s) const { return m_open && s == kSocket; }
    int Fail(int code);

    static constexpr plat::SOCKET kSocket = 77;
    plat::SocketApiScope m_scope;
    std::uint64_t m_nowMs = 0;
    std::uint64_t m_sleptMs = 0;
    std::vector<std::uint32_t> m_sleeps;
    std::vector<Chunk> m_incoming; // ascending atMs
    std::size_t m_readOffset = 0;  // within m_incoming.front()
    std::uint64_t m_closeAtMs = UINT64_MAX;
    std::uint64_t m_failAtMs = UINT64_MAX;
    int m_failError = 0;
    std::vector<SendRecord> m_sent;
    int m_sendsAfterClose = 0;
    int m_recvCalls = 0;
    int m_startupCalls = 0;
    int m_closed = 0;
    int m_lastError = 0;
    bool m_open = false;
    bool m_nonBlocking = false;
};

} // namespace testing_support
