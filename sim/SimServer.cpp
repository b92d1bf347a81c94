// Sockets of the simulated robot: a loop of poll calls, one connection at a time.
#include "sim/SimServer.h"

#include "sim/Interpreter.h"
#include "sim/SimConstants.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <deque>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace sim {

namespace {

volatile std::sig_atomic_t g_stopRequested = 0;

void OnStopSignal(int) {
    g_stopRequested = 1;
}

// The signal mask in effect while waiting: the stop signals are blocked everywhere else,
// so that one arriving between a check and a wait is not missed.
sigset_t g_waitMask;

void InstallSignals() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, nullptr);

    struct sigaction stop {};
    stop.sa_handler = OnStopSignal;
    sigemptyset(&stop.sa_mask);
    sigaction(SIGTERM, &stop, nullptr);
    sigaction(SIGINT, &stop, nullptr);

    sigset_t block;
    sigemptyset(&block);
    sigaddset(&block, SIGTERM);
    sigaddset(&block, SIGINT);
    sigprocmask(SIG_BLOCK, &block, &g_waitMask);
    sigdelset(&g_waitMask, SIGTERM);
    sigdelset(&g_waitMask, SIGINT);
}

// Waits for one descriptor with the stop signals let through; as poll.
int WaitFor(pollfd& p, int timeoutMs) {
    timespec t{};
    if (timeoutMs >= 0) {
        t.tv_sec = timeoutMs / 1000;
        t.tv_nsec = static_cast<long>(timeoutMs % 1000) * 1000000L;
    }
    return ppoll(&p, 1, timeoutMs >= 0 ? &t : nullptr, &g_waitMask);
}

bool WouldBlock(int e) {
    return e == EAGAIN || e == EWOULDBLOCK || e == EINTR;
}

std::string Endpoint(const sockaddr_in& a) {
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &a.sin_addr, text, sizeof text);
    return std::string(text) + ":" + std::to_string(ntohs(a.sin_port));
}

// The unsolicited string number n of a flood: the prefix, the number, dots, the NUL.
std::string FloodString(std::uint64_t n) {
    std::string s = FLOOD_PREFIX + std::to_string(n);
    s.resize(FLOOD_STRING_BYTES - 1, '.');
    s.push_back('\0');
    return s;
}

} // namespace

// One client connection: its input line, its queue of replies waiting to go out, its flood.
class SimServer::Connection {
public:
    Connection(SimServer& server, int fd)
        : m_server(server), m_fd(fd), m_interpreter(server.m_options, server.m_state),
          m_floodLeft(server.m_options.floodBytes) {}

    ~Connection() {
        if (m_fd >= 0)
            ::close(m_fd);
    }

    void Run() {
        for (;;) {
            std::int64_t now = m_server.NowMs();
            if (g_stopRequested || m_server.TimeUp(now)) {
                m_server.m_log.Note("closed");
                return;
            }
            if (FloodDue())
                QueueFlood(now);
            if (!Flush(now))
                return;
            Process(now);

            pollfd p{m_fd, 0, 0};
            bool readAll = m_inUsed == m_inSize;
            if (m_reading && readAll && m_outBytes < MAX_PENDING_OUTPUT)
                p.events |= POLLIN;
            std::int64_t wakeAt = -1;
            // A flood goes on as fast as the client takes it.
            if (FloodDue())
                p.events |= POLLOUT;
            if (!m_out.empty()) {
                std::int64_t ready = std::max(m_out.front().dueMs, m_nextByteMs);
                if (ready <= now)
                    p.events |= POLLOUT;
                else
                    wakeAt = ready;
            }
            int r = WaitFor(p, m_server.WaitMs(now, wakeAt));
            if (r < 0) {
                if (errno == EINTR)
                    continue;
                m_server.m_log.Note(std::string("poll failed: ") + std::strerror(errno));
                return;
            }
            if (p.revents & POLLIN) {
                if (!Read())
                    return;
            } else if (p.revents & (POLLERR | POLLHUP | POLLNVAL)) {
                m_server.m_log.Note("connection lost");
                return;
            }
        }
    }

private:
    struct Pending {
        std::string bytes;
        std::size_t sent = 0;
        std::int64_t dueMs = 0;
        ReplyEnd end = ReplyEnd::Stay;
    };

    // False when the connection has ended.
    bool Read() {
        ssize_t r = ::recv(m_fd, m_in, sizeof m_in, MSG_DONTWAIT);
        if (r == 0) {
            m_server.m_log.Note("closed by peer");
            return false;
        }
        if (r < 0) {
            if (WouldBlock(errno))
                return true;
            m_server.m_log.Note(std::string("connection lost: ") + std::strerror(errno));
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
        while (m_inUsed < m_inSize && m_reading && m_outBytes < MAX_PENDING_OUTPUT) {
            char c = m_in[m_inUsed++];
            if (c == '\0') {
                Dispatch(now);
            } else if (m_line.size() < MAX_COMMAND_BYTES) {
                m_line.push_back(c);
            } else {
                ++m_dropped;
            }
        }
    }

    void Dispatch(std::int64_t now) {
        m_server.m_log.Command(m_line, m_dropped);
        Reply reply = m_interpreter.Handle(m_line, now);
        m_line.clear();
        m_dropped = 0;
        if (reply.bytes.empty() && reply.end == ReplyEnd::Stay)
            return;
        // Once the connection is to end, whatever else the client sent is not looked at.
        if (reply.end != ReplyEnd::Stay)
            m_reading = false;
        Queue(std::move(reply.bytes), now + static_cast<std::int64_t>(m_server.m_options.delayMs),
              reply.end);
    }

    void Queue(std::string bytes, std::int64_t dueMs, ReplyEnd end) {
        m_outBytes += bytes.size();
        m_out.push_back(Pending{std::move(bytes), 0, dueMs, end});
    }

    bool FloodDue() const {
        return m_out.empty() && m_reading && (m_floodLeft > 0 || m_server.m_options.floodForever) &&
               m_interpreter.Messages() >= m_server.m_options.floodAfter;
    }

    void QueueFlood(std::int64_t now) {
        const bool forever = m_server.m_options.floodForever;
        if (m_floodStrings == 0)
            m_server.m_log.Note(forever ? "flood without end started" : "flood started");
        std::string chunk;
        while ((forever || m_floodLeft > 0) && chunk.size() < FLOOD_CHUNK_BYTES) {
            std::string s = FloodString(m_floodStrings++);
            if (!forever) {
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
        Queue(std::move(chunk), now, ReplyEnd::Stay);
    }

    // Sends what is due; false when the connection has ended.
    bool Flush(std::int64_t now) {
        const std::uint64_t drip = m_server.m_options.dripMs;
        while (!m_out.empty()) {
            Pending& p = m_out.front();
            if (p.dueMs > now || m_nextByteMs > now)
                return true;
            if (p.sent < p.bytes.size()) {
                std::size_t n = drip > 0 ? 1 : p.bytes.size() - p.sent;
                ssize_t r = ::send(m_fd, p.bytes.data() + p.sent, n, MSG_NOSIGNAL | MSG_DONTWAIT);
                if (r < 0) {
                    if (WouldBlock(errno))
                        return true;
                    m_server.m_log.Note(std::string("connection lost: ") + std::strerror(errno));
                    return false;
                }
                p.sent += static_cast<std::size_t>(r);
                m_outBytes -= static_cast<std::size_t>(r);
                if (drip > 0)
                    m_nextByteMs = now + static_cast<std::int64_t>(drip);
                if (p.sent < p.bytes.size())
                    continue;
            }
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
            // A zero linger time makes close send RST instead of FIN.
            linger hard{1, 0};
            ::setsockopt(m_fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
            m_server.m_log.Note("reset");
        } else {
            // Input left unread would turn the close into a reset: read it away first.
            ::shutdown(m_fd, SHUT_WR);
            char buf[MAX_COMMAND_BYTES];
            while (::recv(m_fd, buf, sizeof buf, MSG_DONTWAIT) > 0) {
            }
            m_server.m_log.Note("closed");
        }
        ::close(m_fd);
        m_fd = -1;
    }

    SimServer& m_server;
    int m_fd;
    Interpreter m_interpreter;
    char m_in[MAX_COMMAND_BYTES];
    std::size_t m_inSize = 0;
    std::size_t m_inUsed = 0;
    std::string m_line;
    std::size_t m_dropped = 0;
    bool m_reading = true;
    std::deque<Pending> m_out;
    std::size_t m_outBytes = 0;
    std::int64_t m_nextByteMs = 0;
    std::uint64_t m_floodLeft;
    std::uint64_t m_floodStrings = 0;
};

SimServer::SimServer(const SimOptions& options, CommandLog& log)
    : m_options(options), m_log(log), m_state(options.seed),
      m_start(std::chrono::steady_clock::now()) {}

std::int64_t SimServer::NowMs() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 m_start)
        .count();
}

bool SimServer::TimeUp(std::int64_t nowMs) const {
    return m_options.exitAfterSeconds != 0 &&
           nowMs >= static_cast<std::int64_t>(m_options.exitAfterSeconds) * 1000;
}

int SimServer::WaitMs(std::int64_t nowMs, std::int64_t wakeAtMs) const {
    if (m_options.exitAfterSeconds != 0) {
        std::int64_t deadline = static_cast<std::int64_t>(m_options.exitAfterSeconds) * 1000;
        wakeAtMs = wakeAtMs < 0 ? deadline : std::min(wakeAtMs, deadline);
    }
    if (wakeAtMs < 0)
        return -1;
    return static_cast<int>(std::clamp<std::int64_t>(wakeAtMs - nowMs, 0, 1000 * 1000));
}

void SimServer::Serve(int fd) {
    Connection connection(*this, fd);
    connection.Run();
}

int SimServer::Run() {
    InstallSignals();

    int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (listener < 0) {
        std::fprintf(stderr, "roxu-sim: socket: %s\n", std::strerror(errno));
        return EXIT_CANNOT_LISTEN;
    }
    int yes = 1;
    ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(m_options.port);
    local.sin_addr.s_addr = m_options.addressBytes;
    if (::bind(listener, reinterpret_cast<sockaddr*>(&local), sizeof local) < 0 ||
        ::listen(listener, LISTEN_BACKLOG) < 0) {
        std::fprintf(stderr, "roxu-sim: cannot listen on %s: %s\n", Endpoint(local).c_str(),
                     std::strerror(errno));
        ::close(listener);
        return EXIT_CANNOT_LISTEN;
    }
    m_log.Note("listening on " + Endpoint(local));

    std::uint64_t served = 0;
    while (!g_stopRequested && !TimeUp(NowMs()) &&
           (m_options.maxConnections == 0 || served < m_options.maxConnections)) {
        pollfd p{listener, POLLIN, 0};
        if (WaitFor(p, WaitMs(NowMs(), -1)) <= 0)
            continue;
        sockaddr_in peer{};
        socklen_t len = sizeof peer;
        int fd = ::accept4(listener, reinterpret_cast<sockaddr*>(&peer), &len,
                           SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0)
            continue;
        ++served;
        m_log.Note("connected from " + Endpoint(peer));
        Serve(fd);
    }
    ::close(listener);
    m_log.Note("stopped");
    return EXIT_ORDERLY;
}

} // namespace sim
