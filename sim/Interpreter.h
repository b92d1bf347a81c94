// Turns each message received on one connection into the bytes to answer with.
#pragma once

#include "sim/RobotState.h"
#include "sim/SimOptions.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace sim {

// What to do with the connection once a reply has gone out.
enum class ReplyEnd { Stay, Close, Reset };

struct Reply {
    std::string bytes; // every string with its NUL; may be empty (no answer)
    ReplyEnd end = ReplyEnd::Stay;
};

class Interpreter {
public:
    // One interpreter per connection: the misbehaviour counters start afresh with each.
    Interpreter(const SimOptions& options, RobotState& state);

    // The reply to one message (its text without the NUL), received nowMs after start.
    Reply Handle(std::string_view message, std::int64_t nowMs);

    // How many messages have come on this connection so far.
    std::uint64_t Messages() const { return m_messages; }

private:
    std::string Answer(std::string_view message, std::string_view name, bool isQuery,
                       bool isModelCheck, Reply& reply, std::int64_t nowMs);

    const SimOptions& m_options;
    RobotState& m_state;
    std::uint64_t m_messages = 0;
    std::uint64_t m_modelQueries = 0;
    std::uint64_t m_hugeAnswers = 0;
    bool m_checkAnswered = false;
    bool m_echoCut = false;
};

} // namespace sim
