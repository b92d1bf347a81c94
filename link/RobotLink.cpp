// The robot link: bounded polling of a non-blocking socket, one byte per receive.
#include "link/RobotLink.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

using namespace plat;

// Opens a TCP connection to the robot, checks its model by querying a variable, and carries later
// commands and queries over the same socket. A query drains leftover bytes, sends its command with
// a NUL, then reads two NUL-terminated strings: the echo and the value. Reads go from ReadString
// to ReceiveExact, which polls the non-blocking socket and sleeps between tries. Connect leaves
// its reason for failing in m_connectFailure, from which Open fills its report. The lock guards
// the start of Windows Sockets, not a link's own members.
CRobotLink theLink;

namespace {

// Set once Windows Sockets has started; clean-up is registered at that moment. Links of
// several robots may connect at once, each on a thread of its own: one starts the sockets.
bool g_socketsStarted = false;
std::mutex g_startupLock;

// Runs at exit before theLink is destroyed, since it is registered after theLink was made:
// a link still open then is closed here, while its socket is still good, and the
// destructor's Close finds it closed.
void CleanUpSockets() {
    theLink.Close();
    WSACleanup();
}

void CopyError(char* errbuf, const char* text) {
    // Null is a normal case: Open passes no buffer to Connect and reports through OpenReport
    // instead.
    if (errbuf)
        std::snprintf(errbuf, LINK_ERROR_BUFFER_SIZE, "%s", text);
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

} // namespace

int ParseValueText(const char* text) {
    const char* p = text;
    while (IsBlank(*p))
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    // Numbers beyond the signed 32-bit range saturate at INT_MIN or INT_MAX.
    long long value = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        // Once value passes INT_MAX further digits are skipped, so it is at most 21474836479 and
        // cannot overflow a long long. The clamps come after the sign is applied, so -2147483648
        // still comes out exact.
        if (value <= INT_MAX)
            value = value * 10 + (*p - '0');
    }
    if (negative)
        value = -value;
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return static_cast<int>(value);
}

bool FormatQuery(char (&command)[QUERY_COMMAND_SIZE], const char* name) {
    // A longer name than the buffer holds is cut; callers keep to QUERY_NAME_MAX_LENGTH.
    return std::snprintf(command, sizeof command, "%s%s", QUERY_COMMAND_PREFIX, name) >= 0;
}

bool EchoMatches(const char* echo, const char* command) {
    return std::strncmp(echo, command, std::strlen(command)) == 0;
}

CRobotLink::CRobotLink() : m_socket(INVALID_SOCKET) {}

CRobotLink::~CRobotLink() {
    Close();
}

std::string OpenFailureText(const OpenReport& report) {
    switch (report.failure) {
    case OpenFailure::None:
        return "";
    case OpenFailure::Startup:
        return LINK_ERR_STARTUP;
    case OpenFailure::Socket:
        return LINK_ERR_SOCKET;
    case OpenFailure::Refused:
        return "connection refused (is the robot on?)";
    case OpenFailure::NoConnection:
        return "no answer to the connection";
    case OpenFailure::NoModelAnswer:
        return "connected, but no answer to the model question (another program may be using "
               "the robot)";
    case OpenFailure::OtherModel:
        return "answered model " + std::to_string(report.model) + ", not a VMB-" +
               std::to_string(SUPPORTED_MODEL);
    }
    return "";
}

bool CRobotLink::Connect(const IpAddress4& address, unsigned short port, char* errbuf) {
    m_connectFailure = OpenFailure::None;
    {
        const std::lock_guard<std::mutex> lock(g_startupLock);
        if (!g_socketsStarted) {
            WSADATA data;
            // The flag and the exit handler are set only after a successful start, so a later
            // Connect can try again after a failure, and one WSAStartup is matched by one
            // WSACleanup.
            if (WSAStartup(MAKEWORD(1, 1), &data) != 0) {
                m_connectFailure = OpenFailure::Startup;
                CopyError(errbuf, LINK_ERR_STARTUP);
                return false;
            }
            std::atexit(CleanUpSockets);
            g_socketsStarted = true;
        }
    }

    SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
    if (s == INVALID_SOCKET) {
        m_connectFailure = OpenFailure::Socket;
        CopyError(errbuf, LINK_ERR_SOCKET);
        return false;
    }

    sockaddr_in peer;
    std::memset(&peer, 0, sizeof peer);
    peer.sin_family = AF_INET;
    peer.sin_port = htons(port);
    // The bytes are stored first byte first, which is already network order; only the port needs
    // htons.
    peer.sin_addr.S_un.S_un_b.s_b1 = address.bytes[0];
    peer.sin_addr.S_un.S_un_b.s_b2 = address.bytes[1];
    peer.sin_addr.S_un.S_un_b.s_b3 = address.bytes[2];
    peer.sin_addr.S_un.S_un_b.s_b4 = address.bytes[3];
    const bool connected =
        m_connectTimeoutMs > 0
            ? ConnectWithin(s, peer)
            : connect(s, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) != SOCKET_ERROR;
    if (!connected) {
        // With a timeout set, ConnectWithin has already recorded the reason. For the plain connect
        // the error is read here, before closesocket can replace it.
        if (m_connectTimeoutMs == 0)
            m_connectFailure = WSAGetLastError() == WSAECONNREFUSED ? OpenFailure::Refused
                                                                    : OpenFailure::NoConnection;
        closesocket(s);
        CopyError(errbuf, LINK_ERR_CONNECT);
        return false;
    }

    // Should this fail, every read could block; a link that cannot poll is no link.
    plat::u_long nonBlocking = 1;
    if (ioctlsocket(s, FIONBIO, &nonBlocking) == SOCKET_ERROR) {
        m_connectFailure = OpenFailure::NoConnection;
        closesocket(s);
        CopyError(errbuf, LINK_ERR_CONNECT);
        return false;
    }
    // Stored only after every step has succeeded; a failed attempt closes its local socket and
    // never hands it to the link.
    m_socket = s;
    return true;
}

// A connect in progress on a non-blocking socket, waited for at most the link's bound. The
// socket is left non-blocking: the link polls it from then on anyway.
bool CRobotLink::ConnectWithin(SOCKET s, const sockaddr_in& peer) {
    plat::u_long nonBlocking = 1;
    if (ioctlsocket(s, FIONBIO, &nonBlocking) == SOCKET_ERROR) {
        m_connectFailure = OpenFailure::NoConnection;
        return false;
    }
    if (connect(s, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) != SOCKET_ERROR)
        return true;
    // WSAEWOULDBLOCK means the connection is still being made; any other error is final.
    if (WSAGetLastError() != WSAEWOULDBLOCK) {
        m_connectFailure =
            WSAGetLastError() == WSAECONNREFUSED ? OpenFailure::Refused : OpenFailure::NoConnection;
        return false;
    }
    // A fixed deadline, with the time left worked out anew on each pass, keeps interrupted or
    // early-ending waits from stretching the total.
    const std::uint64_t deadline = TickCountMs() + m_connectTimeoutMs;
    for (;;) {
        const std::uint64_t now = TickCountMs();
        if (now >= deadline) {
            m_connectFailure = OpenFailure::NoConnection;
            return false;
        }
        const std::uint64_t left = deadline - now;
        // Both sets are rebuilt on each pass because select overwrites them with its results. A
        // connect that fails on a non-blocking socket shows up in the except set, not the write
        // set.
        plat::fd_set writable{}, failed{};
        writable.fd_array[writable.fd_count++] = s;
        failed.fd_array[failed.fd_count++] = s;
        // Splits milliseconds into seconds and microseconds: 1500 left gives 1 and 500000.
        const plat::timeval wait{static_cast<long>(left / 1000),
                                 static_cast<long>(left % 1000) * 1000};
        const int r = select(0, nullptr, &writable, &failed, &wait);
        if (r == SOCKET_ERROR && WSAGetLastError() == WSAEINTR)
            continue;
        if (r == SOCKET_ERROR) {
            m_connectFailure = OpenFailure::NoConnection;
            return false;
        }
        if (r == 0)
            continue; // the deadline is looked at above
        // A request turned down at once is what a host without the robot's program does; the
        // set does not tell refused from unreachable, and both mean nothing is there.
        if (failed.fd_count > 0) {
            m_connectFailure = OpenFailure::Refused;
            return false;
        }
        return writable.fd_count > 0;
    }
}

bool CRobotLink::Open(const IpAddress4& address, char* errbuf, int* answered) {
    OpenReport report;
    if (answered)
        *answered = NO_ANSWER;
    const bool opened = Open(address, report);
    // When the connection was made but the model check failed, errbuf is left as it was; the
    // caller tells those cases apart by answered.
    if (!opened && errbuf && report.failure != OpenFailure::NoModelAnswer &&
        report.failure != OpenFailure::OtherModel)
        CopyError(errbuf, report.failure == OpenFailure::Startup  ? LINK_ERR_STARTUP
                          : report.failure == OpenFailure::Socket ? LINK_ERR_SOCKET
                                                                  : LINK_ERR_CONNECT);
    if (answered)
        *answered = report.model;
    return opened;
}

bool CRobotLink::Open(const IpAddress4& address, OpenReport& report, const OpenProgress& progress) {
    report = OpenReport{};
    if (progress)
        progress(OpenStep{0});
    if (!Connect(address, ROBOT_PORT, nullptr)) {
        report.failure = m_connectFailure;
        return false;
    }

    int model = NO_ANSWER;
    // Only silence is asked again: the first number received ends the loop, even if it names
    // another model.
    for (int attempt = 0; attempt < MODEL_CHECK_ATTEMPTS && model == NO_ANSWER; ++attempt) {
        if (progress)
            progress(OpenStep{attempt + 1});
        // Bytes that arrive during this pause, such as a late answer to the previous attempt, are
        // dropped before the next question goes out.
        Sleep(MODEL_CHECK_PAUSE_MS);
        Drain();
        model = Query(MODEL_VARIABLE);
    }
    report.model = model;
    if (model == SUPPORTED_MODEL)
        return true;
    report.failure = model == NO_ANSWER ? OpenFailure::NoModelAnswer : OpenFailure::OtherModel;
    // Without this, IsOpen would stay true for a link whose opening has failed.
    Close();
    return false;
}

int CRobotLink::Query(const char* name) {
    // A late reply to an earlier query would otherwise be read as this one's echo.
    Drain();

    char command[QUERY_COMMAND_SIZE];
    if (!FormatQuery(command, name))
        return NO_ANSWER;
    if (!SendString(command))
        return NO_ANSWER;

    char echo[QUERY_REPLY_SIZE];
    if (!ReadString(echo, sizeof echo))
        return NO_ANSWER;
    // On a mismatch the value string is left unread; the drain at the start of the next query
    // clears what has arrived by then.
    if (!EchoMatches(echo, command))
        return NO_ANSWER;

    char value[QUERY_REPLY_SIZE];
    if (!ReadString(value, sizeof value))
        return NO_ANSWER;
    return ParseValueText(value);
}

int CRobotLink::Query(const char* name, const std::function<bool()>& giveUp, bool& gaveUp) {
    // Points at the caller's own function object, so it must be cleared before this call returns.
    m_giveUp = giveUp ? &giveUp : nullptr;
    m_gaveUp = false;
    // Asked first, so that nothing is sent when the caller has already given up. The plain Query
    // then does the work, and its reads find the callback through m_giveUp.
    const int value = GivingUp() ? NO_ANSWER : Query(name);
    gaveUp = m_gaveUp;
    m_giveUp = nullptr;
    m_gaveUp = false;
    return gaveUp ? NO_ANSWER : value;
}

bool CRobotLink::GivingUp() {
    // The answer sticks: after the first yes the callback is not asked again, and the nested read
    // loops all unwind. With no callback set this stays false.
    if (m_giveUp && !m_gaveUp && (*m_giveUp)())
        m_gaveUp = true;
    return m_gaveUp;
}

bool CRobotLink::SendString(const char* text) {
    return Send(text, static_cast<int>(std::strlen(text)) + 1);
}

bool CRobotLink::Send(const char* bytes, int count) {
    // A partial send counts as success: commands are short and never split in practice.
    return send(m_socket, bytes, count, 0) != SOCKET_ERROR;
}

bool CRobotLink::Drain() {
    char byte;
    for (int dropped = 0; dropped < DRAIN_MAX_BYTES; ++dropped) {
        const int r = recv(m_socket, &byte, 1, 0);
        // WSAEWOULDBLOCK means the socket is empty but the connection alive. A result of 0 is an
        // orderly close, and other errors mean the link is gone.
        if (r != 1)
            return r == SOCKET_ERROR && WSAGetLastError() == WSAEWOULDBLOCK;
    }
    return true;
}

bool CRobotLink::ReadString(char* buf, int size) {
    int failures = 0;
    if (size <= 1) {
        if (size == 1)
            buf[0] = '\0';
        return true;
    }
    int stored = 0;
    // One place is kept for the NUL. A string of size - 1 characters or more fills the buffer
    // before its own NUL is read, and the rest stays on the socket.
    while (stored < size - 1) {
        char byte;
        if (!ReceiveExact(&byte, 1)) {
            // Failures are counted over the whole string and not reset by a good byte. A silent
            // robot costs 5 receives of 640 ms and 4 pauses of 10 ms, 3240 ms in all; a closed
            // connection fails each receive at once and costs only the pauses.
            if (m_gaveUp || ++failures >= READ_STRING_MAX_FAILURES || GivingUp())
                return false;
            Sleep(READ_STRING_RETRY_PAUSE_MS);
            continue;
        }
        if (byte == '\0')
            break;
        buf[stored++] = byte;
    }
    buf[stored] = '\0';
    return true;
}

bool CRobotLink::ReceiveExact(char* buf, int count) {
    int received = 0;
    int tries = 0;
    while (received < count) {
        int r = recv(m_socket, buf + received, count - received, 0);
        if (r > 0) {
            received += r;
            // The patience is for each gap between bytes, not for the whole read, so a slow but
            // steady sender is not cut off.
            tries = 0;
        } else if (r == 0) {
            return false;
        } else if (WSAGetLastError() != WSAEWOULDBLOCK) {
            return false;
        } else if (GivingUp()) {
            return false;
        } else {
            ++tries;
            // Tries 1 to 9 sleep 10 ms and tries 10 to 20 sleep 50 ms, so 90 + 550 = 640 ms of
            // silence ends the read. RECEIVE_SILENT_MS repeats this sum and must change with it.
            Sleep(tries < POLL_FAST_TRIES ? POLL_FAST_PAUSE_MS : POLL_SLOW_PAUSE_MS);
            if (tries >= POLL_GIVE_UP_TRIES)
                return false;
        }
    }
    return true;
}

bool CRobotLink::Close() {
    if (m_socket != INVALID_SOCKET) {
        shutdown(m_socket, SD_SEND);
        shutdown(m_socket, SD_RECEIVE);
        closesocket(m_socket);
        // Makes a second Close do nothing, as when Open has closed the link and the destructor
        // runs later.
        m_socket = INVALID_SOCKET;
    }
    return true;
}
