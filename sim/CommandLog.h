// The simulator's log on stdout: one line per command received, and its own '#' notes.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace sim {

class CommandLog {
public:
    explicit CommandLog(std::FILE* out);

    // One command as received (without its NUL); droppedBytes were cut off its end.
    void Command(std::string_view bytes, std::size_t droppedBytes);
    // A note of the simulator's own, marked so that it never reads as a command.
    void Note(const std::string& text);

    // The command as one printable line: bytes outside 0x20..0x7E as \xHH, a backslash as
    // two, and a leading note mark as \x23.
    static std::string Escape(std::string_view bytes);

private:
    void Line(const std::string& text);

    std::FILE* m_out;
};

} // namespace sim
