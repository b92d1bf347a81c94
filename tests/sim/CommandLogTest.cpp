// How received commands appear in the simulator's log.
#include "sim/CommandLog.h"

#include <gtest/gtest.h>

using namespace std::string_literals;
using sim::CommandLog;

// Pins the text a command log writes. Escape is checked directly; whole logs go through Written,
// which runs a callback on a log over a temporary file and returns the bytes that arrived.
// Commands and notes share one stream and a leading '#' marks a note, so a command's own leading
// '#' is escaped while one further in stays.
TEST(CommandLog, EscapesWhatWouldBreakALineOrPassForANote) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"PLAY:ACTION:WALK:0:10000", "PLAY:ACTION:WALK:0:10000"},
        {"PRINT:%d:Batt_Rest", "PRINT:%d:Batt_Rest"},
        {"a\r\nb\tc", "a\\x0D\\x0Ab\\x09c"},
        {"\x01\x7F\x80\xFF", "\\x01\\x7F\\x80\\xFF"},
        {"back\\slash", "back\\\\slash"},
        {"#note", "\\x23note"},
        {"not # a note", "not # a note"},
        {"\0x"s, "\\x00x"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CommandLog::Escape(c.in), c.out) << c.out;
}

namespace {

// What a log writes, through a temporary file as stdout would take it.
std::string Written(CommandLog::Clock clock, void (*write)(CommandLog&)) {
    std::FILE* out = std::tmpfile();
    if (!out)
        return "no temporary file";
    {
        // The inner scope destroys the log before the file is read back and closed.
        CommandLog log(out, std::move(clock));
        write(log);
    }
    std::rewind(out);
    std::string text;
    // An int keeps EOF apart from the byte 0xFF.
    for (int c; (c = std::fgetc(out)) != EOF;)
        text.push_back(static_cast<char>(c));
    std::fclose(out);
    return text;
}

} // namespace

TEST(CommandLog, WritesOneLinePerCommandAndMarksItsNotes) {
    // An empty clock leaves the lines without stamps.
    EXPECT_EQ(Written({},
                      [](CommandLog& log) {
                          log.Command("RUN", 0);
                          log.Note("closed");
                          log.Command(std::string(4096, 'A'), 10);
                      }),
              "RUN\n# closed\n" + std::string(4096, 'A') +
                  "\n# command above cut at 4096 bytes, 10 more dropped\n");
}

TEST(CommandLog, StampsEveryLineWithItsClockInMilliseconds) {
    // Four readings for three calls, because the cut command takes two lines. 5123456 ms prints as
    // 5123.456, and the last reading is too large for 32 bits.
    std::int64_t readings[] = {0, 7, 5123456, 86400000999};
    std::size_t next = 0;
    auto clock = [&] { return readings[next++]; };
    EXPECT_EQ(Written(clock,
                      [](CommandLog& log) {
                          log.Note("listening on 127.0.0.1:21002");
                          log.Command("PLAY:ACTION:SIT", 0);
                          // The note about the cut is a line of its own, with its own stamp.
                          log.Command("#" + std::string(4095, 'A'), 1);
                      }),
              "0.000 # listening on 127.0.0.1:21002\n0.007 PLAY:ACTION:SIT\n5123.456 \\x23" +
                  std::string(4095, 'A') +
                  "\n86400000.999 # command above cut at 4096 bytes, 1 more dropped\n");
    EXPECT_EQ(next, 4u);
}
