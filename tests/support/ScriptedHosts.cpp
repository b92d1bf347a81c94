// The scripted hosts: connects, answers and time, all on the virtual clock.
#include "tests/support/ScriptedHosts.h"

#include <algorithm>
#include <cstring>

namespace testing_support {

namespace {

// Simulates a network of hosts behind the socket calls, with m_nowMs as the clock. connect settles
// when a host will be ready, send cuts the stream into commands, Answer queues replies with a due
// time, and recv hands out what is due. select moves the clock to the next event or the end of its
// timeout and turns finished connects into connections; until then send and recv fail with
// WSAENOTCONN.
constexpr const char* QUERY_PREFIX = "PRINT:%d:";
constexpr const char* GARBAGE = "\x16\x03\x01 hello?";
constexpr unsigned short EXPECTED_PORT = 21002;
// The two empty lists are returned by reference for an address that received nothing, so they must
// outlive the call.
const std::vector<std::string> NOTHING;
const std::vector<std::uint64_t> NO_TIMES;

// The values index the sets array in select and must keep its order: read, write, except.
enum SetKind { READ_SET, WRITE_SET, EXCEPT_SET };

// The result is the key into m_hosts, so addresses given to Add must be plain dotted decimal
// without leading zeros.
std::string AddressText(const plat::sockaddr_in& in) {
    const auto& b = in.sin_addr.S_un.S_un_b;
    return std::to_string(b.s_b1) + "." + std::to_string(b.s_b2) + "." + std::to_string(b.s_b3) +
           "." + std::to_string(b.s_b4);
}

} // namespace

ScriptedHosts::ScriptedHosts() : m_scope(*this) {}
ScriptedHosts::~ScriptedHosts() = default;

void ScriptedHosts::Add(const std::string& address, const Host& host) {
    m_hosts[address] = host;
}

const std::vector<std::string>& ScriptedHosts::ReceivedBy(const std::string& address) const {
    auto it = m_received.find(address);
    return it == m_received.end() ? NOTHING : it->second.strings;
}

const std::vector<std::uint64_t>& ScriptedHosts::ReceivedAt(const std::string& address) const {
    auto it = m_received.find(address);
    return it == m_received.end() ? NO_TIMES : it->second.atMs;
}

// Grouped by host, not by time of arrival across hosts.
std::vector<std::string> ScriptedHosts::AllReceived() const {
    std::vector<std::string> all;
    for (const auto& [address, record] : m_received)
        all.insert(all.end(), record.strings.begin(), record.strings.end());
    return all;
}

int ScriptedHosts::Fail(int code) {
    m_lastError = code;
    return plat::SOCKET_ERROR;
}

ScriptedHosts::Socket* ScriptedHosts::Find(plat::SOCKET s) {
    auto it = m_sockets.find(s);
    return it == m_sockets.end() ? nullptr : &it->second;
}

plat::SOCKET ScriptedHosts::socket(int af, int type, int) {
    // m_open counts sockets not yet closed, so closing one makes room under socketLimit again.
    if (af != plat::AF_INET || type != plat::SOCK_STREAM || m_open >= socketLimit) {
        m_lastError = plat::WSAEMFILE;
        return plat::INVALID_SOCKET;
    }
    // Numbers are not handed out again, so using a closed socket fails with WSAENOTSOCK instead of
    // reaching a newer one.
    const plat::SOCKET s = m_next++;
    m_sockets[s] = Socket{};
    m_mostOpen = std::max(m_mostOpen, ++m_open);
    return s;
}

int ScriptedHosts::ioctlsocket(plat::SOCKET s, long cmd, plat::u_long* argp) {
    Socket* socket = Find(s);
    if (!socket)
        return Fail(plat::WSAENOTSOCK);
    if (cmd != plat::FIONBIO || !argp)
        return Fail(plat::WSAEINVAL);
    socket->nonBlocking = *argp != 0;
    return 0;
}

int ScriptedHosts::connect(plat::SOCKET s, const plat::sockaddr* name, int nameLen) {
    Socket* socket = Find(s);
    if (!socket)
        return Fail(plat::WSAENOTSOCK);
    // A blocking connect would hold up every other host: the fake refuses to play along.
    if (!socket->nonBlocking || nameLen < static_cast<int>(sizeof(plat::sockaddr_in)))
        return Fail(plat::WSAEINVAL);
    plat::sockaddr_in in;
    std::memcpy(&in, name, sizeof in);
    // Swapping the bytes is its own inverse, so htons also turns the port back into host order.
    if (plat::htons(in.sin_port) != EXPECTED_PORT)
        return Fail(plat::WSAECONNREFUSED);
    ++m_connects;
    socket->address = AddressText(in);
    auto it = m_hosts.find(socket->address);
    // An address that was never added behaves as a host that refuses.
    socket->host = it == m_hosts.end() ? Host{Kind::Refuses} : it->second;
    socket->connecting = true;
    socket->refused = socket->host.kind == Kind::Refuses;
    // A connect at 100 ms with connectMs 30 is ready at 130. UINT64_MAX stands for never, so
    // select runs into its timeout.
    socket->readyAtMs =
        socket->host.kind == Kind::Unreachable ? UINT64_MAX : m_nowMs + socket->host.connectMs;
    // This host speaks first, as soon as the connect completes, and again after each command.
    if (socket->host.kind == Kind::Garbage)
        socket->incoming.push_back({GARBAGE, socket->readyAtMs});
    if (socket->host.kind == Kind::Closes)
        socket->closesAtMs = socket->readyAtMs;
    // Even a refusal is reported as pending here; the outcome shows only through select.
    return Fail(plat::WSAEWOULDBLOCK);
}

// Records the command for every kind of host before deciding on a reply, so silent hosts can be
// checked too.
void ScriptedHosts::Answer(Socket& s, const std::string& text) {
    Record& record = m_received[s.address];
    record.strings.push_back(text);
    record.atMs.push_back(m_nowMs);
    const std::uint64_t at = m_nowMs + s.host.answerMs;
    if (s.host.kind == Kind::Garbage) {
        s.incoming.push_back({GARBAGE, at});
        return;
    }
    if (s.host.kind != Kind::Robot || text.rfind(QUERY_PREFIX, 0) != 0)
        return;
    // With wrongEchoes 2, the first two questions get the reply to another variable and the third
    // gets its own.
    if (s.questions++ < s.host.wrongEchoes) {
        s.incoming.push_back({std::string("PRINT:%d:Other") + '\0' + "1" + '\0', at});
        return;
    }
    // The %d is literal text in the command: "PRINT:%d:RoxuType" leaves "RoxuType". A variable not
    // handled below gets no reply.
    const std::string variable = text.substr(std::strlen(QUERY_PREFIX));
    std::string value;
    if (variable == "RoxuType")
        value = std::to_string(s.host.model);
    else if (variable == "Batt_Rest" && s.host.answersBattery)
        value = std::to_string(s.host.battery);
    else
        return;
    s.incoming.push_back({text + s.host.echoTail + '\0' + value + '\0', at});
}

int ScriptedHosts::send(plat::SOCKET s, const char* buf, int len, int) {
    Socket* socket = Find(s);
    if (!socket)
        return Fail(plat::WSAENOTSOCK);
    if (!socket->connected)
        return Fail(plat::WSAENOTCONN);
    for (int i = 0; i < len; ++i) {
        // partial lasts between calls, so a command split over several sends is still answered
        // once, at its NUL.
        if (buf[i] != '\0') {
            socket->partial += buf[i];
            continue;
        }
        const std::string text = socket->partial;
        socket->partial.clear();
        Answer(*socket, text);
    }
    return len;
}

int ScriptedHosts::recv(plat::SOCKET s, char* buf, int len, int) {
    Socket* socket = Find(s);
    if (!socket)
        return Fail(plat::WSAENOTSOCK);
    if (!socket->connected)
        return Fail(plat::WSAENOTCONN);
    int copied = 0;
    // Chunks leave in order, and one not yet due holds back those behind it. With len 10 and due
    // chunks of 6 and 8 bytes, this copies 6 and 4 and keeps 4.
    while (copied < len && !socket->incoming.empty() && socket->incoming.front().atMs <= m_nowMs) {
        Chunk& c = socket->incoming.front();
        const int n = std::min<int>(len - copied, static_cast<int>(c.bytes.size()));
        std::memcpy(buf + copied, c.bytes.data(), static_cast<std::size_t>(n));
        copied += n;
        c.bytes.erase(0, static_cast<std::size_t>(n));
        if (c.bytes.empty())
            socket->incoming.erase(socket->incoming.begin());
    }
    if (copied > 0)
        return copied;
    // The end of the stream is reported only after the bytes already due have been read.
    if (socket->closesAtMs <= m_nowMs)
        return 0;
    return Fail(plat::WSAEWOULDBLOCK);
}

int ScriptedHosts::closesocket(plat::SOCKET s) {
    if (!m_sockets.erase(s))
        return Fail(plat::WSAENOTSOCK);
    --m_open;
    return 0;
}

std::uint64_t ScriptedHosts::ReadyAt(const Socket& s, int set) const {
    if (set == WRITE_SET || set == EXCEPT_SET) {
        // A pending connect shows in one set only: the write set if it succeeds, the except set if
        // it is refused.
        if (!s.connecting || s.refused != (set == EXCEPT_SET))
            return UINT64_MAX;
        return s.readyAtMs;
    }
    if (!s.connected)
        return UINT64_MAX;
    // A close makes a socket readable just as data does, so the earlier of the two counts.
    std::uint64_t at = s.closesAtMs;
    if (!s.incoming.empty())
        at = std::min(at, s.incoming.front().atMs);
    return at;
}

int ScriptedHosts::select(int, plat::fd_set* readfds, plat::fd_set* writefds,
                          plat::fd_set* exceptfds, const plat::timeval* timeout) {
    // An endless wait would never end on a virtual clock.
    if (!timeout)
        return Fail(plat::WSAEINVAL);
    plat::fd_set* sets[] = {readfds, writefds, exceptfds};
    std::uint64_t earliest = UINT64_MAX;
    bool any = false;
    for (int k = READ_SET; k <= EXCEPT_SET; ++k) {
        if (!sets[k])
            continue;
        // Checked before the loop, which would otherwise read past the end of fd_array.
        if (sets[k]->fd_count > plat::SOCKET_SET_SIZE)
            return Fail(plat::WSAEINVAL);
        m_largestSet = std::max<std::size_t>(m_largestSet, sets[k]->fd_count);
        for (unsigned i = 0; i < sets[k]->fd_count; ++i) {
            const Socket* s = Find(sets[k]->fd_array[i]);
            if (!s)
                return Fail(plat::WSAENOTSOCK);
            any = true;
            earliest = std::min(earliest, ReadyAt(*s, k));
        }
    }
    if (!any)
        return Fail(plat::WSAEINVAL);
    // Microseconds round up: 1500 become 2 ms, and a wait of 1 still moves the clock, so a polling
    // caller makes progress.
    const std::uint64_t waitMs =
        static_cast<std::uint64_t>(timeout->tv_sec) * 1000 + (timeout->tv_usec + 999) / 1000;
    // An event exactly at the deadline still counts: at 100 ms with a wait of 50, one at 150 is
    // reported and one at 151 is not.
    if (earliest > m_nowMs + waitMs) {
        m_nowMs += waitMs;
        for (plat::fd_set* set : sets) {
            if (set)
                set->fd_count = 0;
        }
        return 0;
    }
    // The earliest event may already be past, and the clock must not run backwards.
    m_nowMs = std::max(m_nowMs, earliest);
    int count = 0;
    for (int k = READ_SET; k <= EXCEPT_SET; ++k) {
        if (!sets[k])
            continue;
        unsigned kept = 0;
        for (unsigned i = 0; i < sets[k]->fd_count; ++i) {
            const plat::SOCKET id = sets[k]->fd_array[i];
            // Ready sockets move to the front of the array in place. Find cannot return null here,
            // as the first pass turned away unknown sockets.
            if (ReadyAt(*Find(id), k) <= m_nowMs)
                sets[k]->fd_array[kept++] = id;
        }
        sets[k]->fd_count = kept;
        count += static_cast<int>(kept);
    }
    // A connect that the caller has seen complete is a connection from now on.
    if (writefds) {
        // The set now holds only completed connects. Clearing connecting keeps the same one from
        // being reported again.
        for (unsigned i = 0; i < writefds->fd_count; ++i) {
            Socket& s = *Find(writefds->fd_array[i]);
            s.connecting = false;
            s.connected = true;
        }
    }
    if (exceptfds) {
        for (unsigned i = 0; i < exceptfds->fd_count; ++i)
            Find(exceptfds->fd_array[i])->connecting = false;
    }
    return count;
}

} // namespace testing_support
