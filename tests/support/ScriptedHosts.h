// Many scripted hosts behind the platform's sockets, on a virtual clock that select and Sleep
// move: for programs that wait on many non-blocking connections at once.
#pragma once

#include "link/IpAddress4.h"
#include "platform/NetworkInterfaces.h"
#include "platform/Winsock.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace testing_support {

class ScriptedHosts : public plat::SocketApi {
public:
    enum class Kind {
        Refuses,     // the connect fails (nobody listens)
        Unreachable, // the connect never completes
        Robot,       // answers PRINT queries with the echo and its value
        Garbage,     // sends bytes that are no answer, at once and after every string
        Silent,      // accepts and never sends anything
        Closes,      // accepts and closes at once
    };
    struct Host {
        Kind kind;
        int model;            // the value of RoxuType
        int battery;          // the value of Batt_Rest
        bool answersBattery;  // false: the battery question goes unanswered
        unsigned connectMs;   // from connect to its outcome
        unsigned answerMs;    // from a question to its answer
        int wrongEchoes;      // so many questions get a wrong echo before the right ones
        std::string echoTail; // what the echo carries after the question

        Host(Kind kind = Kind::Robot, int model = 7, int battery = 87, bool answersBattery = true,
             unsigned connectMs = 1, unsigned answerMs = 2, int wrongEchoes = 0,
             std::string echoTail = "")
            : kind(kind), model(model), battery(battery), answersBattery(answersBattery),
              connectMs(connectMs), answerMs(answerMs), wrongEchoes(wrongEchoes),
              echoTail(std::move(echoTail)) {}
    };

    ScriptedHosts();
    ~ScriptedHosts() override;

    // Hosts that are not added refuse.
    void Add(const std::string& address, const Host& host);

    std::uint64_t NowMs() const { return m_nowMs; }
    // The strings each address received, in order.
    const std::vector<std::string>& ReceivedBy(const std::string& address) const;
    // Every string any host received.
    std::vector<std::string> AllReceived() const;
    std::size_t OpenSockets() const { return m_open; }
    std::size_t MostOpen() const { return m_mostOpen; }
    std::size_t LargestSet() const { return m_largestSet; }
    std::size_t Connects() const { return m_connects; }
    // The virtual moments at which the strings to one address arrived.
    const std::vector<std::uint64_t>& ReceivedAt(const std::string& address) const;
    // Sockets handed out from now on fail, as when the process has no descriptors left.
    std::size_t socketLimit = SIZE_MAX;

    int WSAStartup(plat::WORD, plat::WSADATA*) override { return 0; }
    int WSACleanup() override { return 0; }
    plat::SOCKET socket(int af, int type, int protocol) override;
    int connect(plat::SOCKET s, const plat::sockaddr* name, int nameLen) override;
    int ioctlsocket(plat::SOCKET s, long cmd, plat::u_long* argp) override;
    int send(plat::SOCKET s, const char* buf, int len, int flags) override;
    int recv(plat::SOCKET s, char* buf, int len, int flags) override;
    int WSAGetLastError() override { return m_lastError; }
    int shutdown(plat::SOCKET, int) override { return 0; }
    int closesocket(plat::SOCKET s) override;
    void Sleep(std::uint32_t ms) override { m_nowMs += ms; }
    int select(int nfds, plat::fd_set* readfds, plat::fd_set* writefds, plat::fd_set* exceptfds,
               const plat::timeval* timeout) override;
    std::uint64_t TickCountMs() override { return m_nowMs; }

private:
    struct Chunk {
        std::string bytes;
        std::uint64_t atMs;
    };
    struct Socket {
        bool nonBlocking = false;
        bool connecting = false;
        bool connected = false;
        bool refused = false;
        std::uint64_t readyAtMs = 0;
        std::string address;
        Host host;
        std::vector<Chunk> incoming;
        std::uint64_t closesAtMs = UINT64_MAX;
        std::string partial; // bytes of a string not yet ended by its NUL
        int questions = 0;
    };
    struct Record {
        std::vector<std::string> strings;
        std::vector<std::uint64_t> atMs;
    };

    int Fail(int code);
    Socket* Find(plat::SOCKET s);
    void Answer(Socket& s, const std::string& text);
    // The earliest moment at which the socket is ready in the way a set asks for.
    std::uint64_t ReadyAt(const Socket& s, int set) const;

    plat::SocketApiScope m_scope;
    std::map<std::string, Host> m_hosts;
    std::map<plat::SOCKET, Socket> m_sockets;
    std::map<std::string, Record> m_received;
    plat::SOCKET m_next = 100;
    std::uint64_t m_nowMs = 0;
    std::size_t m_open = 0;
    std::size_t m_mostOpen = 0;
    std::size_t m_largestSet = 0;
    std::size_t m_connects = 0;
    int m_lastError = 0;
};

// An interface of this machine, up, with its address and network mask.
inline plat::InterfaceNetwork Interface(const char* name, IpAddress4 address, IpAddress4 mask) {
    plat::InterfaceNetwork n{};
    n.name = name;
    std::copy(address.bytes, address.bytes + 4, n.address);
    std::copy(mask.bytes, mask.bytes + 4, n.mask);
    return n;
}

} // namespace testing_support
