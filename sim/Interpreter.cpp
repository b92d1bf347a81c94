// The simulated interpreter: answers to queries and commands, faithful or misbehaving.
#include "sim/Interpreter.h"

#include "sim/SimConstants.h"

#include <string>

namespace sim {

namespace {

// The string as it goes on the wire: its text and a NUL.
std::string Framed(std::string_view text) {
    std::string s(text);
    s.push_back('\0');
    return s;
}

std::string Stretched(std::string_view text) {
    std::string s(text);
    std::string_view filler = LONG_STRING_FILLER;
    for (std::size_t i = 0; s.size() < LONG_STRING_BYTES; ++i)
        s.push_back(filler[i % filler.size()]);
    return s;
}

// Every byte value but NUL, once, in order: control characters, CR and LF, and bytes that
// make no valid UTF-8.
std::string Garbage() {
    std::string s;
    for (int b = 1; b <= 0xFF; ++b)
        s.push_back(static_cast<char>(b));
    return s;
}

// The echo with its last character changed, so that only a full comparison notices.
std::string WrongEcho(std::string_view text) {
    std::string s(text);
    if (!s.empty())
        s.back() = s.back() == '?' ? '!' : '?';
    return s;
}

} // namespace

Interpreter::Interpreter(const SimOptions& options, RobotState& state)
    : m_options(options), m_state(state) {}

Reply Interpreter::Handle(std::string_view message, std::int64_t nowMs) {
    ++m_messages;
    std::string_view prefix = QUERY_PREFIX;
    bool isQuery = message.substr(0, prefix.size()) == prefix;
    std::string_view name = isQuery ? message.substr(prefix.size()) : std::string_view{};
    bool isModelCheck = isQuery && name == MODEL_VARIABLE;

    Reply reply;
    // The robot moves whether or not it says so.
    if (!isQuery)
        m_state.Command(message, nowMs);

    if (isModelCheck && m_options.closeOnCheck) {
        reply.end = ReplyEnd::Close;
        return reply;
    }
    bool quiet = m_options.silent || (m_options.silentAfterCheck && m_checkAnswered);
    if (isModelCheck && !quiet)
        quiet = ++m_modelQueries < m_options.answerFrom;
    if (!quiet)
        reply.bytes = Answer(message, name, isQuery, isModelCheck, reply, nowMs);

    if (reply.end == ReplyEnd::Stay) {
        if (m_options.resetAfter != 0 && m_messages == m_options.resetAfter)
            reply.end = ReplyEnd::Reset;
        else if (m_options.closeAfter != 0 && m_messages == m_options.closeAfter)
            reply.end = ReplyEnd::Close;
    }
    return reply;
}

std::string Interpreter::Answer(std::string_view message, std::string_view name, bool isQuery,
                                bool isModelCheck, Reply& reply, std::int64_t nowMs) {
    if (isModelCheck) {
        // Faithful whatever else is asked for, so that a client gets past its model check.
        m_checkAnswered = true;
        return Framed(message) + Framed(std::to_string(m_options.model));
    }
    if (m_options.garbage) {
        std::string g = Framed(Garbage());
        return isQuery ? g + g : g;
    }
    if (!isQuery)
        return Framed(m_options.longStrings ? Stretched(ACK_TEXT) : ACK_TEXT);

    if (m_options.closeMidEcho && !m_echoCut) {
        m_echoCut = true;
        reply.end = ReplyEnd::Close;
        return std::string(message.substr(0, message.size() / 2));
    }
    std::string echo = m_options.wrongEcho ? WrongEcho(message) : std::string(message);
    std::string value;
    if (m_options.hugeValues) {
        value = (m_hugeAnswers++ % 2 == 0 ? "" : "-") + std::string(HUGE_VALUE_DIGITS);
    } else {
        value = std::to_string(m_state.Value(name, nowMs).value_or(UNKNOWN_VARIABLE_VALUE));
    }
    if (m_options.longStrings) {
        echo = Stretched(echo);
        value = Stretched(value);
    }
    return Framed(echo) + Framed(value);
}

} // namespace sim
