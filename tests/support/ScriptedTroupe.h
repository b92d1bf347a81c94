// Several scripted robots behind the platform's sockets at once, one per address, on the
// virtual clock of the side-by-side runner: each thread's time is its own WaitedMs.
#pragma once

#include "platform/Winsock.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace testing_support {

class ScriptedTroupe : public plat::SocketApi {
public:
    // How one robot behaves. Every robot answers at once or not at all.
    struct Robot {
        bool listens = true;
        bool silent = false;           // takes the connection, never answers
        bool silentAfterCheck = false; // answers the model check, then nothing
        int model = 7;
        // The first model check query that gets an answer (1 for the first).
        int answerModelFrom = 1;
        // After "PLAY ACTION ..." the robot performs for this long.
        std::uint64_t actionBusyMs = 0;
        // The variables it answers besides RoxuType and Wait.
        std::map<std::string, int> values;
        // After this many commands (queries not counted) have reached it, the connection
        // is reset: every later send and receive fails. 0: never.
        int resetAfterCommands = 0;
        // After this many questions on its first connection the robot closes it (a receive
        // gives 0, as from a robot switched off), and then turns down that many connections.
        // 0: never.
        int closeAfterQueries = 0;
        int refuseAfterClose = 0;
    };
    struct Received {
        std::string text; // without its NUL
        std::uint64_t atMs;
    };

    ScriptedTroupe();
    ~ScriptedTroupe() override;

    // The script of the robot at address "a.b.c.d"; set before the code under test runs.
    Robot& At(const std::string& address);
    // What reached that robot, in order.
    std::vector<Received> ReceivedBy(const std::string& address) const;
    // Only the texts, the queries left out unless asked for.
    std::vector<std::string> CommandsTo(const std::string& address, bool queries = false) const;
    int CountTo(const std::string& address, const std::string& text) const;

    // --- plat::SocketApi --------------------------------------------------------------
    int WSAStartup(plat::WORD, plat::WSADATA* data) override;
    int WSACleanup() override { return 0; }
    plat::SOCKET socket(int af, int type, int protocol) override;
    int connect(plat::SOCKET s, const plat::sockaddr* name, int nameLen) override;
    int ioctlsocket(plat::SOCKET, long, plat::u_long*) override { return 0; }
    int send(plat::SOCKET s, const char* buf, int len, int flags) override;
    int recv(plat::SOCKET s, char* buf, int len, int flags) override;
    int WSAGetLastError() override { return t_lastError; }
    int shutdown(plat::SOCKET, int) override { return 0; }
    int closesocket(plat::SOCKET s) override;
    void Sleep(std::uint32_t) override {} // time is each thread's WaitedMs

private:
    struct Connection {
        std::string address;
        bool connected = false;
        bool reset = false;
        bool closed = false;
        int queries = 0;
        std::string pending; // answers waiting to be read
        int modelQueries = 0;
        int commands = 0;
        std::uint64_t busyUntilMs = 0;
    };
    int Fail(int code);
    // The connection of s if it can carry bytes; else null, with the error set.
    Connection* Usable(plat::SOCKET s);
    void Answer(Connection& c, const Robot& robot, const std::string& text);

    static thread_local int t_lastError;
    plat::SocketApiScope m_scope;
    mutable std::mutex m_lock;
    std::map<std::string, Robot> m_robots;
    std::map<std::string, int> m_refusing; // connections still to turn down, by address
    std::set<std::string> m_closedOnce;
    std::map<std::string, std::vector<Received>> m_received;
    std::map<plat::SOCKET, Connection> m_connections;
    plat::SOCKET m_nextSocket = 100;
};

} // namespace testing_support
