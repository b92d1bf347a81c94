// Writes the simulator's log, one flushed line at a time, so a reader sees each at once.
#include "sim/CommandLog.h"

#include "sim/SimConstants.h"

namespace sim {

CommandLog::CommandLog(std::FILE* out) : m_out(out) {}

void CommandLog::Command(std::string_view bytes, std::size_t droppedBytes) {
    Line(Escape(bytes));
    if (droppedBytes > 0)
        Note("command above cut at " + std::to_string(bytes.size()) + " bytes, " +
             std::to_string(droppedBytes) + " more dropped");
}

void CommandLog::Note(const std::string& text) {
    Line(std::string{NOTE_MARK, ' '} + text);
}

std::string CommandLog::Escape(std::string_view bytes) {
    static constexpr char HEX[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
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

void CommandLog::Line(const std::string& text) {
    // A reader that has gone away must not stop the robot: write errors are ignored.
    std::fputs(text.c_str(), m_out);
    std::fputc('\n', m_out);
    std::fflush(m_out);
}

} // namespace sim
