// The simulator's log on stdout: one line per command received, and its own '#' notes.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

namespace sim {

class CommandLog {
public:
    // Microseconds of a clock that only goes forward.
    using Clock = std::function<std::int64_t()>;

    // With a clock, every line starts with its reading in milliseconds, three decimals and a
    // space ("5123.456 PLAY:ACTION:SIT"); without, lines are as received.
    explicit CommandLog(std::FILE* out, Clock clock = {});

    // One command as received (without its NUL); droppedBytes were cut off its end.
    void Command(std::string_view bytes, std::size_t droppedBytes);
    // A note of the simulator's own, marked so that it never reads as a command.
    void Note(const std::string& text);

    // The command as one printable line: bytes outside 0x20..0x7E as \xHH, a backslash as
    // two, and a leading note mark as \x23.
    static std::string Escape(std::string_view bytes);
    // Microseconds as the log's time stamp: milliseconds with three decimals.
    static std::string Stamp(std::int64_t micros);
    // The system's monotonic clock in microseconds, the same for every process on the
    // machine, so that the logs of several simulators can be laid side by side.
    static std::int64_t MonotonicMicros();

private:
    void Line(const std::string& text);

    std::FILE* m_out;
    Clock m_clock;
};

} // namespace sim
