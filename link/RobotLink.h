// The one TCP connection to the robot's command interpreter: framing, queries, model check.
#pragma once

#include "link/IpAddress4.h"
#include "link/RobotVocabulary.h"
#include "platform/Winsock.h"

#include <functional>
#include <string>

// Port of the robot's command interpreter.
constexpr unsigned short ROBOT_PORT = 21002;
// How often and how far apart the model check asks.
constexpr int MODEL_CHECK_ATTEMPTS = 5;
constexpr unsigned MODEL_CHECK_PAUSE_MS = 500;
// A caller's error buffer must hold the longest error text and its NUL.
constexpr int LINK_ERROR_BUFFER_SIZE = 32;

constexpr const char* LINK_ERR_STARTUP = "WSAStartup failed";
constexpr const char* LINK_ERR_SOCKET = "socket alloc failed";
constexpr const char* LINK_ERR_CONNECT = "connect failed - ROXU not found";

// Why an opening of the link failed.
enum class OpenFailure {
    None,
    Startup,       // Windows Sockets did not start
    Socket,        // no socket could be had
    Refused,       // nothing takes connections on the robot's port there
    NoConnection,  // the connection request went unanswered, or the address cannot be reached
    NoModelAnswer, // connected, but the model question went unanswered
    OtherModel,    // the robot answered another model
};

// How an opening went, and what the robot answered for its model (NO_ANSWER for nothing).
struct OpenReport {
    OpenFailure failure = OpenFailure::None;
    int model = NO_ANSWER;
};

// Where an opening is: connecting (attempt 0), then before each model question its attempt,
// 1 to MODEL_CHECK_ATTEMPTS.
struct OpenStep {
    int attempt = 0;
};
using OpenProgress = std::function<void(const OpenStep& step)>;

// Why the opening failed, in a few words ("connection refused (is the robot on?)"); "" when
// it did not.
std::string OpenFailureText(const OpenReport& report);

// Buffer sizes of Query: the command, and each of the two strings it reads.
constexpr int QUERY_COMMAND_SIZE = 64;
constexpr int QUERY_REPLY_SIZE = 128;
// The longest variable name that fits the command beside QUERY_COMMAND_PREFIX and the NUL.
constexpr int QUERY_NAME_MAX_LENGTH =
    QUERY_COMMAND_SIZE - static_cast<int>(sizeof QUERY_COMMAND_PREFIX);

// Polling of ReceiveExact and ReadString.
constexpr unsigned POLL_FAST_PAUSE_MS = 10;
constexpr unsigned POLL_SLOW_PAUSE_MS = 50;
constexpr int POLL_FAST_TRIES = 10; // pauses are fast while the try count is below this
constexpr int POLL_GIVE_UP_TRIES = 20;
constexpr int READ_STRING_MAX_FAILURES = 5;
constexpr unsigned READ_STRING_RETRY_PAUSE_MS = 10;
// Most bytes one Drain throws away: far more than any reply of the robot, and few enough
// that a robot which never stops sending holds up the window for a moment only. The rest
// waits for the next Drain.
constexpr int DRAIN_MAX_BYTES = 8 * 1024;

// The longest a query waits for a robot that says nothing, and so the longest the model
// check takes once connected: every attempt's pause and its unanswered question.
constexpr unsigned RECEIVE_SILENT_MS =
    (POLL_FAST_TRIES - 1) * POLL_FAST_PAUSE_MS +
    (POLL_GIVE_UP_TRIES - POLL_FAST_TRIES + 1) * POLL_SLOW_PAUSE_MS;
constexpr unsigned QUERY_SILENT_MS = READ_STRING_MAX_FAILURES * RECEIVE_SILENT_MS +
                                     (READ_STRING_MAX_FAILURES - 1) * READ_STRING_RETRY_PAUSE_MS;
constexpr unsigned MODEL_CHECK_SILENT_MS =
    MODEL_CHECK_ATTEMPTS * (MODEL_CHECK_PAUSE_MS + QUERY_SILENT_MS);

// Reads a value string as the robot's interpreter writes it: leading white space, one
// optional sign, decimal digits up to the first non-digit. No digits read as 0.
int ParseValueText(const char* text);

// The PRINT query for a variable, as Query sends it (without its NUL); false if it cannot be
// built.
bool FormatQuery(char (&command)[QUERY_COMMAND_SIZE], const char* name);
// Whether an echo answers a query: it begins with the command as sent; what follows is ignored.
bool EchoMatches(const char* echo, const char* command);

class CRobotLink {
public:
    CRobotLink();
    ~CRobotLink();
    CRobotLink(const CRobotLink&) = delete;
    CRobotLink& operator=(const CRobotLink&) = delete;

    // Connects to port 21002 and runs the model check; true when the robot is a model 7. model,
    // when given, gets what the robot last answered for its model (NO_ANSWER for nothing).
    bool Open(const IpAddress4& address, char* errbuf = nullptr, int* model = nullptr);
    // The same, telling why it failed and, when given, where it is as it goes.
    bool Open(const IpAddress4& address, OpenReport& report, const OpenProgress& progress = {});
    // The value of a robot variable (name of at most 54 characters), or NO_ANSWER.
    int Query(const char* name);
    // Query, for a front end that cannot let a question hold up what waits behind it: giveUp
    // is asked before the question goes out and before each of its waits, and once it says
    // so the question ends there with NO_ANSWER and gaveUp set. An answer that comes after is
    // thrown away by the next drain.
    int Query(const char* name, const std::function<bool()>& giveUp, bool& gaveUp);
    // Sends text and its terminating NUL in one send.
    bool SendString(const char* text);
    // Throws away what is waiting on the socket, up to DRAIN_MAX_BYTES, without waiting; false
    // when the connection has ended (the robot closed or reset it, or the link is closed).
    bool Drain();
    bool Close();

    bool Connect(const IpAddress4& address, unsigned short port, char* errbuf);
    bool Send(const char* bytes, int count);
    bool ReadString(char* buf, int size);
    bool ReceiveExact(char* buf, int count);

    bool IsOpen() const { return m_socket != plat::INVALID_SOCKET; }

    // How long this link's connect waits for an answer to its request: 0 (the default) leaves
    // it to the system, as the panel does; else at most this long.
    void SetConnectTimeoutMs(unsigned ms) { m_connectTimeoutMs = ms; }

private:
    // Whether the question under way is given up, asking giveUp if it was not yet.
    bool GivingUp();
    bool ConnectWithin(plat::SOCKET s, const plat::sockaddr_in& peer);

    plat::SOCKET m_socket;
    const std::function<bool()>* m_giveUp = nullptr; // during a Query that may be given up
    bool m_gaveUp = false;
    unsigned m_connectTimeoutMs = 0;
    // Why the last Connect failed, as an opening reports it.
    OpenFailure m_connectFailure = OpenFailure::None;
};

extern CRobotLink theLink;
