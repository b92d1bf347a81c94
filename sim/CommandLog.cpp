// Writes the simulator's log, one flushed line at a time, so a reader sees each at once.
#include "sim/CommandLog.h"

#include "sim/SimConstants.h"

#include <chrono>
#include <utility>

namespace sim {

// Commands and notes both end in Line, which puts the optional time stamp in front and writes to
// the given FILE, which is not closed here. A command's bytes pass through Escape first, so
// whatever arrives stays on one line and cannot begin like a note. A command that was cut takes a
// second line, a note with the byte counts.
CommandLog::CommandLog(std::FILE* out, Clock clock) : m_out(out), m_clock(std::move(clock)) {}

void CommandLog::Command(std::string_view bytes, std::size_t droppedBytes) {
    Line(Escape(bytes));
    if (droppedBytes > 0)
        Note("command above cut at " + std::to_string(bytes.size()) + " bytes, " +
             std::to_string(droppedBytes) + " more dropped");
}

void CommandLog::Note(const std::string& text) {
    // The braces make a string of these two characters; parentheses would take the mark as a
    // repeat count.
    Line(std::string{NOTE_MARK, ' '} + text);
}

std::string CommandLog::Escape(std::string_view bytes) {
    static constexpr char HEX[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Unsigned, so that bytes from 0x80 up compare as large values and the shift below gives
        // an index from 0 to 15: a line feed, 0x0A, is written as \x0A.
        auto b = static_cast<unsigned char>(bytes[i]);
        if (b == '\\') {
            out += "\\\\";
        } else if (b < 0x20 || b > 0x7E || (i == 0 && b == NOTE_MARK)) {
            out += "\\x";
            out.push_back(HEX[b >> 4]);
            out.push_back(HEX[b & 0xF]);
        } else {
            out.push_back(static_cast<char>(b));
        }
    }
    return out;
}

std::string CommandLog::Stamp(std::int64_t micros) {
    constexpr std::int64_t MICROS_PER_MS = 1000;
    std::string fraction = std::to_string(micros % MICROS_PER_MS);
    // Pads to three digits: 5000007 leaves 7, which becomes 007 and gives 5000.007. This counts on
    // micros not being negative, as the remainder would then carry a minus sign.
    fraction.insert(0, 3 - fraction.size(), '0');
    return std::to_string(micros / MICROS_PER_MS) + "." + fraction;
}

std::int64_t CommandLog::MonotonicMicros() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void CommandLog::Line(const std::string& text) {
    // A reader that has gone away must not stop the robot: write errors are ignored.
    if (m_clock) {
        const std::string stamp = Stamp(m_clock());
        std::fputs(stamp.c_str(), m_out);
        std::fputc(' ', m_out);
    }
    std::fputs(text.c_str(), m_out);
    std::fputc('\n', m_out);
    std::fflush(m_out);
}

} // namespace sim
