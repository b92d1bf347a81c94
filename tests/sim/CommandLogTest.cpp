// How received commands appear in the simulator's log.
#include "sim/CommandLog.h"

#include <gtest/gtest.h>

using namespace std::string_literals;
using sim::CommandLog;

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

TEST(CommandLog, WritesOneLinePerCommandAndMarksItsNotes) {
    std::FILE* out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    {
        CommandLog log(out);
        log.Command("RUN", 0);
        log.Note("closed");
        log.Command(std::string(4096, 'A'), 10);
    }
    std::rewind(out);
    std::string text;
    for (int c; (c = std::fgetc(out)) != EOF;)
        text.push_back(static_cast<char>(c));
    std::fclose(out);
    EXPECT_EQ(text, "RUN\n# closed\n" + std::string(4096, 'A') +
                        "\n# command above cut at 4096 bytes, 10 more dropped\n");
}
