// Sockets of the simulated robot: a loop of select calls, one connection at a time.
#include "sim/SimServer.h"

#include "platform/Interrupt.h"
#include "sim/Interpreter.h"
#include "sim/SimConstants.h"

#include <algorithm>
#include <cstdio>
#include <deque>
#include <string>

namespace sim {

namespace {

using plat::SOCKET;

// The longest a wait lasts before the interrupt flag is looked at again: a console's Ctrl-C
// handler only raises it, and a POSIX signal that comes just before a wait does not cut it.
constexpr int INTERRUPT_CHECK_MS = 50;
constexpr int WINSOCK_VERSION_MAJOR = 1;
constexpr int WINSOCK_VERSION_MINOR = 1;

// What each socket call failure is, for the log.
std::string ErrorText(int code) {
    struct Known {
        int code;
        const char* text;
    };
    // A code missing from this table still shows up in the log, as its bare number.
    static constexpr Known KNOWN[] = {
        {plat::WSAEADDRINUSE, "address in use"},
        {plat::WSAEADDRNOTAVAIL, "address not available here"},
        {plat::WSAEACCES, "permission denied"},
        {plat::WSAECONNRESET, "connection reset by peer"},
        {plat::WSAECONNABORTED, "connection aborted"},
        {plat::WSAESHUTDOWN, "connection shut down"},
        {plat::WSAETIMEDOUT, "timed out"},
    };
    for (const Known& k : KNOWN) {
        if (k.code == code)
            return std::string(k.text) + " (socket error " + std::to_string(code) + ")";
    }
    return "socket error " + std::to_string(code);
}

// Neither code means the connection is broken: the call had nothing to do yet or was interrupted,
// and the caller tries again on a later pass.
bool WouldBlock(int code) {
    return code == plat::WSAEWOULDBLOCK || code == plat::WSAEINTR;
}

std::string Endpoint(const plat::sockaddr_in& a) {
    const auto& b = a.sin_addr.S_un.S_un_b;
    return std::to_string(b.s_b1) + "." + std::to_string(b.s_b2) + "." + std::to_string(b.s_b3) +
           "." + std::to_string(b.s_b4) + ":" + std::to_string(plat::ntohs(a.sin_port));
}

// Waits until s can be read (read) or written (write), or timeoutMs pass (-1: no bound, but
// never longer than the interrupt check); readable and writable tell which came.
int WaitFor(SOCKET s, bool read, bool write, int timeoutMs, bool& readable, bool& writable) {
    // Because of this cap a return of 0 doesn't mean the caller's own time has passed: a request
    // for 2000 ms comes back after 50. Callers loop and work out the remaining time afresh.
    if (timeoutMs < 0 || timeoutMs > INTERRUPT_CHECK_MS)
        timeoutMs = INTERRUPT_CHECK_MS;
    readable = writable = false;
    // Winsock refuses a select on no socket at all: then it is only a pause.
    if (!read && !write) {
        plat::Sleep(static_cast<std::uint32_t>(timeoutMs));
        return 0;
    }
    plat::fd_set reads, writes;
    plat::FdZero(&reads);
    plat::FdZero(&writes);
    if (read)
        plat::FdSet(s, &reads);
    if (write)
        plat::FdSet(s, &writes);
    // The rest below a second is given in microseconds: 50 ms becomes 0 s and 50000 us.
    const plat::timeval timeout{timeoutMs / 1000, (timeoutMs % 1000) * 1000L};
    const int r = plat::select(0, &reads, &writes, nullptr, &timeout);
    // The sets are looked at only when select reports a ready socket, as they tell nothing useful
    // after an error.
    readable = r > 0 && plat::FdIsSet(s, &reads);
    writable = r > 0 && plat::FdIsSet(s, &writes);
    return r;
}

bool SetNonBlocking(SOCKET s) {
    plat::u_long on = 1;
    return plat::ioctlsocket(s, plat::FIONBIO_REQUEST, &on) != plat::SOCKET_ERROR;
}

// The unsolicited string number n of a flood: the prefix, the number, dots, the NUL.
std::string FloodString(std::uint64_t n) {
    std::string s = FLOOD_PREFIX + std::to_string(n);
    // The prefix and even a 20-digit number take 26 characters, so this resize pads and doesn't
    // cut. With the NUL the string is exactly 64 bytes.
    s.resize(FLOOD_STRING_BYTES - 1, '.');
    s.push_back('\0');
    return s;
}

} // namespace

// One client connection: its input line, its queue of replies waiting to go out, its flood.
class SimServer::Connection {
public:
    // The connection takes over the socket and closes it. The interpreter is its own, while the
    // robot's state belongs to the server and carries on from one client to the next.
    Connection(SimServer& server, SOCKET s)
        : m_server(server), m_socket(s), m_interpreter(server.m_options, server.m_state),
          m_floodLeft(server.m_options.floodBytes) {}

    ~Connection() {
        if (m_socket != plat::INVALID_SOCKET)
            plat::closesocket(m_socket);
    }

    // Each pass uses one reading of the clock: it queues flood, sends what is due, handles input
    // left over, then waits. Sending comes before processing because it makes room for replies,
    // which lets held-back input move on.
    void Run() {
        for (;;) {
            std::int64_t now = m_server.NowMs();
            if (m_server.StopRequested(now)) {
                m_server.m_log.Note("closed");
                return;
            }
            if (FloodDue())
                QueueFlood(now);
            if (!Flush(now))
                return;
            Process(now);

            // Read overwrites the buffer, so it must be used up first. While too much output is
            // pending nothing is read either, and TCP then slows a client that sends without
            // reading.
            bool read = m_reading && m_inUsed == m_inSize && m_outBytes < MAX_PENDING_OUTPUT;
            // A flood goes on as fast as the client takes it.
            bool write = FloodDue();
            std::int64_t wakeAt = -1;
            if (!m_out.empty()) {
                // A reply waits for its own due time and for the drip pause. If it is due at 1000
                // and the next byte at 1020, then at 1005 the loop sleeps until 1020. Asking for
                // writability now would return at once, over and over.
                std::int64_t ready = std::max(m_out.front().dueMs, m_nextByteMs);
                if (ready <= now)
                    write = true;
                else
                    wakeAt = ready;
            }
            bool readable = false, writable = false;
            if (WaitFor(m_socket, read, write, m_server.WaitMs(now, wakeAt), readable, writable) ==
                plat::SOCKET_ERROR) {
                const int error = plat::WSAGetLastError();
                // Back at the top of the loop the stop conditions are checked, so an interruption
                // that asks for an end is acted on there.
                if (error == plat::WSAEINTR)
                    continue;
                m_server.m_log.Note("select failed: " + ErrorText(error));
                return;
            }
            if (readable && !Read())
                return;
        }
    }

private:
    // A reply on its way out: sent counts the bytes already handed to the socket, and end takes
    // effect after the last of them.
    struct Pending {
        std::string bytes;
        std::size_t sent = 0;
        std::int64_t dueMs = 0;
        ReplyEnd end = ReplyEnd::Stay;
    };

    // False when the connection has ended.
    bool Read() {
        int r = plat::recv(m_socket, m_in, static_cast<int>(sizeof m_in), 0);
        if (r == 0) {
            m_server.m_log.Note("closed by peer");
            return false;
        }
        if (r < 0) {
            const int error = plat::WSAGetLastError();
            // A socket reported readable may still have nothing to give, which is no reason to end
            // the connection.
            if (WouldBlock(error))
                return true;
            m_server.m_log.Note("connection lost: " + ErrorText(error));
            return false;
        }
        m_inSize = static_cast<std::size_t>(r);
        m_inUsed = 0;
        Process(m_server.NowMs());
        return true;
    }

    // Takes messages from what was read for as long as their replies fit; the rest waits
    // until the client has taken some of what it was sent.
    void Process(std::int64_t now) {
        // Room is checked before each byte, not against the size of the coming reply, so pending
        // output can pass the limit by one reply but doesn't grow beyond that.
        while (m_inUsed < m_inSize && m_reading && m_outBytes < MAX_PENDING_OUTPUT) {
            char c = m_in[m_inUsed++];
            if (c == '\0') {
                Dispatch(now);
            } else if (m_line.size() < MAX_COMMAND_BYTES) {
                m_line.push_back(c);
            } else {
                // Excess bytes are counted, not stored. A message of 5000 bytes keeps its first
                // 4096 and notes 904 dropped, and its NUL still ends it.
                ++m_dropped;
            }
        }
    }

    void Dispatch(std::int64_t now) {
        // Logging comes before the interpreter, so a message that gets no answer is still in the
        // log.
        m_server.m_log.Command(m_line, m_dropped);
        Reply reply = m_interpreter.Handle(m_line, now);
        m_line.clear();
        m_dropped = 0;
        // An empty reply that ends the connection is queued all the same, so that the end comes
        // after the replies already waiting.
        if (reply.bytes.empty() && reply.end == ReplyEnd::Stay)
            return;
        // Once the connection is to end, whatever else the client sent is not looked at.
        if (reply.end != ReplyEnd::Stay)
            m_reading = false;
        Queue(std::move(reply.bytes), now + static_cast<std::int64_t>(m_server.m_options.delayMs),
              reply.end);
    }

    // m_outBytes is the number of unsent bytes in the whole queue: it grows here and shrinks in
    // Flush, and both must stay in step for the limit on pending output to work.
    void Queue(std::string bytes, std::int64_t dueMs, ReplyEnd end) {
        m_outBytes += bytes.size();
        m_out.push_back(Pending{std::move(bytes), 0, dueMs, end});
    }

    bool FloodDue() const {
        // Waiting for an empty queue means at most one chunk of flood is queued at a time, so
        // answers get their turn between chunks. Once the connection is to end, no more flood is
        // added.
        return m_out.empty() && m_reading && (m_floodLeft > 0 || m_server.m_options.floodForever) &&
               m_interpreter.Messages() >= m_server.m_options.floodAfter;
    }

    void QueueFlood(std::int64_t now) {
        const bool forever = m_server.m_options.floodForever;
        if (m_floodStrings == 0)
            m_server.m_log.Note(forever ? "flood without end started" : "flood started");
        std::string chunk;
        // A full chunk is 1024 strings of 64 bytes. That is below the limit on pending output, so
        // a flood alone doesn't stop the reading.
        while ((forever || m_floodLeft > 0) && chunk.size() < FLOOD_CHUNK_BYTES) {
            std::string s = FloodString(m_floodStrings++);
            if (!forever) {
                // The last string is cut so that the total is exact, and its last byte becomes the
                // NUL. A flood of 100 bytes is one string of 64 and one of 36.
                if (s.size() > m_floodLeft) {
                    s.resize(static_cast<std::size_t>(m_floodLeft));
                    s.back() = '\0';
                }
                m_floodLeft -= s.size();
            }
            chunk += s;
        }
        if (!forever && m_floodLeft == 0)
            m_server.m_log.Note("flood of " + std::to_string(m_server.m_options.floodBytes) +
                                " bytes queued");
        // Flood is due at once: the delay switch applies to answers, while the drip pause holds
        // for flood too.
        Queue(std::move(chunk), now, ReplyEnd::Stay);
    }

    // Sends what is due; false when the connection has ended.
    bool Flush(std::int64_t now) {
        const std::uint64_t drip = m_server.m_options.dripMs;
        while (!m_out.empty()) {
            Pending& p = m_out.front();
            // Only the front is looked at, so replies leave in the order they were queued.
            if (p.dueMs > now || m_nextByteMs > now)
                return true;
            // A reply without bytes skips the sending and goes straight to its end.
            if (p.sent < p.bytes.size()) {
                std::size_t n = drip > 0 ? 1 : p.bytes.size() - p.sent;
                int r = plat::send(m_socket, p.bytes.data() + p.sent, static_cast<int>(n), 0);
                if (r < 0) {
                    const int error = plat::WSAGetLastError();
                    if (WouldBlock(error))
                        return true;
                    m_server.m_log.Note("connection lost: " + ErrorText(error));
                    return false;
                }
                // The socket may take fewer bytes than offered. The position moves by what it
                // took, and the loop offers the rest.
                p.sent += static_cast<std::size_t>(r);
                m_outBytes -= static_cast<std::size_t>(r);
                // The pause belongs to the connection, not to one reply, so it also separates the
                // last byte of a reply from the first of the next. With 100 ms, a byte sent at
                // 1000 holds the next until 1100.
                if (drip > 0)
                    m_nextByteMs = now + static_cast<std::int64_t>(drip);
                if (p.sent < p.bytes.size())
                    continue;
            }
            // The end is copied first because p refers to the element that pop_front destroys.
            ReplyEnd end = p.end;
            m_out.pop_front();
            if (end != ReplyEnd::Stay) {
                End(end);
                return false;
            }
        }
        return true;
    }

    void End(ReplyEnd end) {
        if (end == ReplyEnd::Reset) {
            // A zero linger time makes the close send RST instead of FIN.
            const plat::linger hard{1, 0};
            plat::setsockopt(m_socket, plat::SOL_SOCKET, plat::SO_LINGER,
                             reinterpret_cast<const char*>(&hard), sizeof hard);
            m_server.m_log.Note("reset");
        } else {
            // Input left unread would turn the close into a reset: read it away first.
            plat::shutdown(m_socket, plat::SD_SEND);
            char buf[MAX_COMMAND_BYTES];
            while (plat::recv(m_socket, buf, static_cast<int>(sizeof buf), 0) > 0) {
            }
            m_server.m_log.Note("closed");
        }
        plat::closesocket(m_socket);
        // Marks the socket as closed so that the destructor doesn't close the same handle again,
        // which could by then belong to something else.
        m_socket = plat::INVALID_SOCKET;
    }

    SimServer& m_server;
    SOCKET m_socket;
    Interpreter m_interpreter;
    char m_in[MAX_COMMAND_BYTES];
    // The bytes from m_inUsed up to m_inSize are received but not yet processed.
    std::size_t m_inSize = 0;
    std::size_t m_inUsed = 0;
    // The message so far. It outlives a single read because TCP may split a message anywhere, or
    // deliver several together.
    std::string m_line;
    std::size_t m_dropped = 0;
    bool m_reading = true;
    std::deque<Pending> m_out;
    std::size_t m_outBytes = 0;
    std::int64_t m_nextByteMs = 0;
    std::uint64_t m_floodLeft;
    std::uint64_t m_floodStrings = 0;
};

// The clock starts here, not in Run, so sensor values and the exit time count from construction.
SimServer::SimServer(const SimOptions& options, CommandLog& log)
    : m_options(options), m_log(log), m_state(options.seed),
      m_start(std::chrono::steady_clock::now()) {
    if (options.ballAfter)
        m_state.SeeBallAfter(*options.ballAfter);
}

std::int64_t SimServer::NowMs() const {
    // The steady clock doesn't jump when the system's time is set, so due times and the robot's
    // history stay in order.
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 m_start)
        .count();
}

bool SimServer::TimeUp(std::int64_t nowMs) const {
    return m_options.exitAfterSeconds != 0 &&
           nowMs >= static_cast<std::int64_t>(m_options.exitAfterSeconds) * 1000;
}

bool SimServer::StopRequested(std::int64_t nowMs) const {
    // The m_goOn callback is optional; when it is set, returning false ends the run.
    return plat::InterruptRequested() || TimeUp(nowMs) || (m_goOn && !m_goOn());
}

// Gives the time until the wake-up or the exit deadline, whichever is first, or -1 when there is
// neither. With an exit after 10 s and a wake-up at 12000, at 9900 the result is 100.
int SimServer::WaitMs(std::int64_t nowMs, std::int64_t wakeAtMs) const {
    if (m_options.exitAfterSeconds != 0) {
        std::int64_t deadline = static_cast<std::int64_t>(m_options.exitAfterSeconds) * 1000;
        wakeAtMs = wakeAtMs < 0 ? deadline : std::min(wakeAtMs, deadline);
    }
    if (wakeAtMs < 0)
        return -1;
    // A moment already past must give 0: a negative number would be read as no bound.
    return static_cast<int>(std::clamp<std::int64_t>(wakeAtMs - nowMs, 0, 1000 * 1000));
}

// Returns when the connection has ended. Until then other clients wait in the listener's backlog.
void SimServer::Serve(SOCKET s) {
    Connection connection(*this, s);
    connection.Run();
}

int SimServer::Run() {
    plat::CatchInterrupt();
    plat::IgnoreBrokenPipe();

    plat::WSADATA data;
    if (plat::WSAStartup(plat::MAKEWORD(WINSOCK_VERSION_MAJOR, WINSOCK_VERSION_MINOR), &data) !=
        0) {
        std::fprintf(stderr, "roxu-sim: no sockets\n");
        return EXIT_CANNOT_LISTEN;
    }
    plat::sockaddr_in local{};
    local.sin_family = plat::AF_INET;
    local.sin_port = plat::htons(m_options.port);
    // The address is already in network order from the command line and is copied unchanged,
    // whereas the port is an ordinary number and needs htons.
    local.sin_addr.S_un.S_addr = m_options.addressBytes;
    SOCKET listener = plat::socket(plat::AF_INET, plat::SOCK_STREAM, 0);
    if (listener == plat::INVALID_SOCKET || !SetNonBlocking(listener) ||
        plat::bind(listener, reinterpret_cast<const plat::sockaddr*>(&local), sizeof local) ==
            plat::SOCKET_ERROR ||
        plat::listen(listener, LISTEN_BACKLOG) == plat::SOCKET_ERROR) {
        std::fprintf(stderr, "roxu-sim: cannot listen on %s: %s\n", Endpoint(local).c_str(),
                     ErrorText(plat::WSAGetLastError()).c_str());
        // The listener is closed after the message is printed, since another socket call could
        // replace the error code the message reports.
        if (listener != plat::INVALID_SOCKET)
            plat::closesocket(listener);
        plat::WSACleanup();
        return EXIT_CANNOT_LISTEN;
    }
    m_log.Note("listening on " + Endpoint(local));
    // The callback runs once the port is listening, so a program it starts can connect at once and
    // waits in the backlog until the loop below accepts it.
    if (m_listening && !m_listening()) {
        plat::closesocket(listener);
        plat::WSACleanup();
        return EXIT_NO_PANEL;
    }

    std::uint64_t served = 0;
    while (!StopRequested(NowMs()) &&
           (m_options.maxConnections == 0 || served < m_options.maxConnections)) {
        bool readable = false, writable = false;
        // A wait that times out or fails goes back to the loop's condition, which is how a stop
        // request is noticed while no client comes.
        if (WaitFor(listener, true, false, WaitMs(NowMs(), -1), readable, writable) <= 0 ||
            !readable)
            continue;
        plat::sockaddr_in peer{};
        int len = sizeof peer;
        SOCKET s = plat::accept(listener, reinterpret_cast<plat::sockaddr*>(&peer), &len);
        // A client can be gone again between the wait and accept. Such an attempt isn't counted
        // towards the maximum number of connections.
        if (s == plat::INVALID_SOCKET)
            continue;
        ++served;
        m_log.Note("connected from " + Endpoint(peer));
        Serve(s);
    }
    plat::closesocket(listener);
    plat::WSACleanup();
    m_log.Note("stopped");
    return EXIT_ORDERLY;
}

} // namespace sim
