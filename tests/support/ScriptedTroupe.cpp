// The scripted robots of a troupe: one connection each, answers queued at once, one lock.
#include "tests/support/ScriptedTroupe.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace testing_support {

using namespace plat;

namespace {
// Matched character by character, the %d included; it is not used here as a format string.
constexpr const char* QUERY_PREFIX = "PRINT:%d:";
constexpr const char* MODEL_VARIABLE_NAME = "RoxuType";
constexpr const char* BUSY_VARIABLE_NAME = "Wait";
constexpr const char* PLAY_PREFIX = "PLAY ACTION ";
} // namespace

// One per thread, so a failure on one robot's thread cannot overwrite the code another thread is
// about to read.
thread_local int ScriptedTroupe::t_lastError = 0;

ScriptedTroupe::ScriptedTroupe() : m_scope(*this) {}
ScriptedTroupe::~ScriptedTroupe() = default;

// Asking for an unknown address creates a robot with default behaviour, and that alone makes the
// address accept connections. The reference stays valid because map entries do not move when
// others are added.
ScriptedTroupe::Robot& ScriptedTroupe::At(const std::string& address) {
    const std::lock_guard<std::mutex> lock(m_lock);
    return m_robots[address];
}

// Returns a copy, so the caller can walk it without the lock while other threads go on sending.
std::vector<ScriptedTroupe::Received> ScriptedTroupe::ReceivedBy(const std::string& address) const {
    const std::lock_guard<std::mutex> lock(m_lock);
    const auto r = m_received.find(address);
    return r == m_received.end() ? std::vector<Received>{} : r->second;
}

// Takes no lock itself: ReceivedBy does, and m_lock is not recursive, so holding it here would
// deadlock.
std::vector<std::string> ScriptedTroupe::CommandsTo(const std::string& address,
                                                    bool queries) const {
    std::vector<std::string> texts;
    for (const Received& r : ReceivedBy(address)) {
        if (queries || r.text.rfind(QUERY_PREFIX, 0) != 0)
            texts.push_back(r.text);
    }
    return texts;
}

int ScriptedTroupe::CountTo(const std::string& address, const std::string& text) const {
    const std::vector<std::string> all = CommandsTo(address, true);
    return static_cast<int>(std::count(all.begin(), all.end(), text));
}

// Touches only the calling thread's error, so it may be called with or without m_lock held.
int ScriptedTroupe::Fail(int code) {
    t_lastError = code;
    return SOCKET_ERROR;
}

int ScriptedTroupe::WSAStartup(WORD, WSADATA* data) {
    if (data)
        std::memset(data, 0, sizeof *data);
    return 0;
}

// Handles count up and are not reused, so a closed one cannot come to mean another thread's
// connection.
SOCKET ScriptedTroupe::socket(int, int, int) {
    const std::lock_guard<std::mutex> lock(m_lock);
    const SOCKET s = m_nextSocket++;
    m_connections[s] = Connection{};
    return s;
}

int ScriptedTroupe::connect(SOCKET s, const sockaddr* name, int) {
    sockaddr_in in;
    std::memcpy(&in, name, sizeof in);
    char text[16];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", in.sin_addr.S_un.S_un_b.s_b1,
                  in.sin_addr.S_un.S_un_b.s_b2, in.sin_addr.S_un.S_un_b.s_b3,
                  in.sin_addr.S_un.S_un_b.s_b4);
    const std::lock_guard<std::mutex> lock(m_lock);
    const auto c = m_connections.find(s);
    if (c == m_connections.end())
        return Fail(WSAENOTSOCK);
    const auto robot = m_robots.find(text);
    if (robot == m_robots.end() || !robot->second.listens)
        return Fail(WSAECONNREFUSED);
    // Answer sets this count when a robot closes its connection. Each connect turned down here
    // uses up one: with 2, two attempts fail and the third succeeds.
    if (m_refusing[text] > 0) {
        --m_refusing[text];
        return Fail(WSAECONNREFUSED);
    }
    c->second.address = text;
    c->second.connected = true;
    return 0;
}

// Needs m_lock held by the caller. Commands only change state and get no reply; a query appends
// its reply to c.pending for recv to hand out.
void ScriptedTroupe::Answer(Connection& c, const Robot& robot, const std::string& text) {
    const std::uint64_t now = WaitedMs();
    if (text.rfind(QUERY_PREFIX, 0) != 0) {
        ++c.commands;
        // A shorter action cannot cut a running one short: busy until 500, a new action at 300
        // lasting 100 leaves 500.
        if (text.rfind(PLAY_PREFIX, 0) == 0)
            c.busyUntilMs = std::max(c.busyUntilMs, now + robot.actionBusyMs);
        // The command that reaches the limit is still recorded and its send succeeds. The reset
        // shows from the next send or recv on, and answers not yet read are lost with it.
        if (robot.resetAfterCommands > 0 && c.commands >= robot.resetAfterCommands)
            c.reset = true;
        return;
    }
    // The order of the tests matters: queries are counted only while the address has not closed
    // once. With closeAfterQueries 2, two queries pass and the third closes the connection
    // unanswered. Later connections to that address are exempt through m_closedOnce.
    if (robot.closeAfterQueries > 0 && !m_closedOnce.count(c.address) &&
        ++c.queries > robot.closeAfterQueries) {
        m_closedOnce.insert(c.address);
        m_refusing[c.address] = robot.refuseAfterClose;
        c.closed = true;
    }
    if (c.closed)
        return;
    const std::string variable = text.substr(std::strlen(QUERY_PREFIX));
    int value = 0;
    if (robot.silentAfterCheck && variable != MODEL_VARIABLE_NAME)
        return;
    if (variable == MODEL_VARIABLE_NAME) {
        // Counted per connection: with answerModelFrom 3 the first two model queries stay
        // unanswered, and a new connection starts again from 0.
        if (++c.modelQueries < robot.answerModelFrom)
            return;
        value = robot.model;
    } else if (variable == BUSY_VARIABLE_NAME) {
        // The end is exclusive: at exactly busyUntilMs the value is already 0.
        value = now < c.busyUntilMs ? 1 : 0;
    } else if (const auto v = robot.values.find(variable); v != robot.values.end()) {
        value = v->second;
    } else {
        return;
    }
    // The reply is the echoed query and the value, each ended by a NUL: a model query with model 7
    // gives the query text, NUL, "7", NUL. The NULs are added as characters, since a "\0" literal
    // would append nothing.
    c.pending += text + '\0' + std::to_string(value) + '\0';
}

// The pointer leads into m_connections, so it may be used only while m_lock stays held;
// closesocket on another thread could erase the entry.
ScriptedTroupe::Connection* ScriptedTroupe::Usable(SOCKET s) {
    const auto c = m_connections.find(s);
    if (c == m_connections.end() || !c->second.connected) {
        t_lastError = WSAENOTCONN;
        return nullptr;
    }
    if (c->second.reset) {
        t_lastError = WSAECONNRESET;
        return nullptr;
    }
    return &c->second;
}

int ScriptedTroupe::send(SOCKET s, const char* buf, int len, int) {
    const std::lock_guard<std::mutex> lock(m_lock);
    Connection* usable = Usable(s);
    if (!usable)
        return SOCKET_ERROR;
    Connection& connection = *usable;
    const std::string bytes(buf, static_cast<std::size_t>(len));
    // Keeps only what precedes the first NUL, or everything if there is none, so each send counts
    // as one string.
    const std::string text = bytes.substr(0, bytes.find('\0'));
    // Recorded before the silent test, so even a robot that never answers shows what reached it,
    // stamped with the sending thread's time.
    m_received[connection.address].push_back({text, WaitedMs()});
    const Robot& robot = m_robots[connection.address];
    if (!robot.silent)
        Answer(connection, robot, text);
    return len;
}

int ScriptedTroupe::recv(SOCKET s, char* buf, int len, int) {
    const std::lock_guard<std::mutex> lock(m_lock);
    Connection* usable = Usable(s);
    if (!usable)
        return SOCKET_ERROR;
    Connection& connection = *usable;
    // A closed connection gives 0 only after its earlier answers have been read.
    if (connection.pending.empty() && connection.closed)
        return 0;
    if (connection.pending.empty())
        return Fail(WSAEWOULDBLOCK);
    const std::size_t n =
        std::min<std::size_t>(static_cast<std::size_t>(len), connection.pending.size());
    std::memcpy(buf, connection.pending.data(), n);
    connection.pending.erase(0, n);
    return static_cast<int>(n);
}

// Counters and unread answers go with the connection, while m_closedOnce and m_refusing belong to
// the address and carry over to the next one. An unknown handle is ignored.
int ScriptedTroupe::closesocket(SOCKET s) {
    const std::lock_guard<std::mutex> lock(m_lock);
    m_connections.erase(s);
    return 0;
}

} // namespace testing_support
