// The answers of the simulated interpreter, faithful and misbehaving, byte for byte.
#include "sim/Interpreter.h"

#include <gtest/gtest.h>

#include <optional>

using namespace std::string_literals;
using sim::Interpreter;
using sim::Reply;
using sim::ReplyEnd;
using sim::RobotState;
using sim::SimOptions;

namespace {

// Checks what the simulated interpreter returns for a message, and whether the connection then
// stays, closes or resets. A test sets the fixture's options, then sends messages through Ask,
// which keeps one interpreter so that its counts carry over from message to message. Many of the
// faults leave the answer to the model check whole and spoil what comes after it, so those tests
// send CHECK first.
const std::string CHECK = "PRINT:%d:RoxuType";
const std::string BATTERY = "PRINT:%d:Batt_Rest";
// An answer is two strings, the echo and the value, each with its own NUL. The NULs are added as
// characters, because appending the literal "\0" would add nothing.
const std::string CHECK_ANSWER = CHECK + '\0' + "7" + '\0';
const std::string BATTERY_ANSWER = BATTERY + '\0' + "87" + '\0';
const std::string ACK = "OK\0"s;

class InterpreterTest : public testing::Test {
protected:
    InterpreterTest() { options.Parse({}, error); }

    Reply Ask(const std::string& message) {
        // Built at the first message, after the test body has set its options.
        if (!interpreter)
            interpreter.emplace(options, state);
        return interpreter->Handle(message, 0);
    }

    SimOptions options;
    std::string error;
    // The interpreter works on this very object, so a test can look here for the effect of a
    // command. Being declared first, it also outlives the interpreter.
    RobotState state{1};
    std::optional<Interpreter> interpreter;
};

} // namespace

TEST_F(InterpreterTest, EchoesQueriesWithTheirValueAndAcknowledgesCommands) {
    EXPECT_EQ(Ask(CHECK).bytes, CHECK_ANSWER);
    EXPECT_EQ(Ask(BATTERY).bytes, BATTERY_ANSWER);
    // An unknown variable is answered with 0, not with silence.
    EXPECT_EQ(Ask("PRINT:%d:NoSuchThing").bytes, "PRINT:%d:NoSuchThing\0"s + "0\0"s);
    EXPECT_EQ(Ask("PRINT:%d:Wait").bytes, "PRINT:%d:Wait\0"s + "0\0"s);
    EXPECT_EQ(Ask("PLAY:ACTION:WALK:0:10000").bytes, ACK);
    EXPECT_EQ(Ask("PRINT:%d:Wait").bytes, "PRINT:%d:Wait\0"s + "1\0"s);
    // Only the exact prefix makes a query; anything else, even empty, is a command.
    EXPECT_EQ(Ask("PRINT:%s:Wait").bytes, ACK);
    EXPECT_EQ(Ask("print:%d:Wait").bytes, ACK);
    EXPECT_EQ(Ask("").bytes, ACK);
    EXPECT_EQ(Ask(CHECK).end, ReplyEnd::Stay);
}

TEST_F(InterpreterTest, AnotherModelAnswersItsNumber) {
    options.model = 3;
    EXPECT_EQ(Ask(CHECK).bytes, CHECK + '\0' + "3" + '\0');
}

TEST_F(InterpreterTest, SilentReadsEverythingAndAnswersNothing) {
    options.silent = true;
    EXPECT_EQ(Ask(CHECK).bytes, "");
    EXPECT_EQ(Ask("PLAY:ACTION:WALK:0:10000").bytes, "");
    EXPECT_EQ(*state.Value("Wait", 0), 1); // it still walks
}

TEST_F(InterpreterTest, AnswerFromSkipsTheFirstModelChecksOnly) {
    // Checks one and two go unanswered and the third is answered; the battery query between them
    // does not count.
    options.answerFrom = 3;
    EXPECT_EQ(Ask(CHECK).bytes, "");
    EXPECT_EQ(Ask(BATTERY).bytes, BATTERY_ANSWER);
    EXPECT_EQ(Ask(CHECK).bytes, "");
    EXPECT_EQ(Ask(CHECK).bytes, CHECK_ANSWER);
    EXPECT_EQ(Ask(CHECK).bytes, CHECK_ANSWER);
}

TEST_F(InterpreterTest, SilentAfterCheckFallsQuietOnceTheModelIsAnswered) {
    options.silentAfterCheck = true;
    EXPECT_EQ(Ask(BATTERY).bytes, BATTERY_ANSWER);
    EXPECT_EQ(Ask(CHECK).bytes, CHECK_ANSWER);
    EXPECT_EQ(Ask(BATTERY).bytes, "");
    EXPECT_EQ(Ask(CHECK).bytes, "");
}

TEST_F(InterpreterTest, CloseOnCheckEndsWithoutAnAnswer) {
    options.closeOnCheck = true;
    EXPECT_EQ(Ask(BATTERY).bytes, BATTERY_ANSWER);
    Reply r = Ask(CHECK);
    EXPECT_EQ(r.bytes, "");
    EXPECT_EQ(r.end, ReplyEnd::Close);
}

TEST_F(InterpreterTest, CloseAndResetAfterComeWithTheNthAnswer) {
    for (bool reset : {false, true}) {
        options.closeAfter = reset ? 0 : 3;
        options.resetAfter = reset ? 3 : 0;
        // The count of answers lives in the interpreter, so the second round needs a new one.
        // Acknowledgements count too: "RUN" is the second answer here.
        interpreter.reset();
        EXPECT_EQ(Ask(CHECK).end, ReplyEnd::Stay);
        EXPECT_EQ(Ask("RUN").end, ReplyEnd::Stay);
        Reply third = Ask(BATTERY);
        EXPECT_EQ(third.bytes, BATTERY_ANSWER);
        EXPECT_EQ(third.end, reset ? ReplyEnd::Reset : ReplyEnd::Close);
    }
}

TEST_F(InterpreterTest, CloseMidEchoCutsTheFirstQueryAfterTheModelCheck) {
    options.closeMidEcho = true;
    EXPECT_EQ(Ask(CHECK).bytes, CHECK_ANSWER);
    EXPECT_EQ(Ask("END").bytes, ACK);
    Reply r = Ask(BATTERY);
    // Half of the 18 characters is "PRINT:%d:", sent without a NUL, so the reader is left in the
    // middle of a string.
    EXPECT_EQ(r.bytes, BATTERY.substr(0, BATTERY.size() / 2));
    EXPECT_EQ(r.end, ReplyEnd::Close);
}

TEST_F(InterpreterTest, WrongEchoChangesTheLastCharacterOnly) {
    options.wrongEcho = true;
    EXPECT_EQ(Ask(CHECK).bytes, CHECK_ANSWER);
    EXPECT_EQ(Ask(BATTERY).bytes, "PRINT:%d:Batt_Res?\0"s + "87\0"s);
    // A name that already ends in '?' gets '!' instead, so that the echo is wrong in this case
    // too.
    EXPECT_EQ(Ask("PRINT:%d:Q?").bytes, "PRINT:%d:Q!\0"s + "0\0"s);
}

TEST_F(InterpreterTest, GarbageAnswersEveryByteButNul) {
    options.garbage = true;
    std::string garbage;
    for (int b = 1; b <= 0xFF; ++b)
        garbage.push_back(static_cast<char>(b));
    garbage.push_back('\0');
    EXPECT_EQ(Ask(CHECK).bytes, CHECK_ANSWER);
    // One run of 255 bytes and a NUL stands for each string: two for a query, one for a command.
    EXPECT_EQ(Ask(BATTERY).bytes, garbage + garbage);
    EXPECT_EQ(Ask("RUN").bytes, garbage);
}

TEST_F(InterpreterTest, LongStringsStretchEveryAnswerString) {
    options.longStrings = true;
    EXPECT_EQ(Ask(CHECK).bytes, CHECK_ANSWER);
    std::string bytes = Ask(BATTERY).bytes;
    // Each string is filled up to 10000 characters and then gets its NUL. The filler digits start
    // again at 0 in each string, so the value reads 870123 and so on.
    ASSERT_EQ(bytes.size(), 2 * 10001u);
    EXPECT_EQ(bytes.find('\0'), 10000u);
    EXPECT_EQ(bytes.back(), '\0');
    EXPECT_EQ(bytes.substr(0, BATTERY.size() + 12), BATTERY + "012345678901");
    EXPECT_EQ(bytes.substr(10001, 6), "870123");
    EXPECT_EQ(Ask("END").bytes.size(), 10001u);
}

TEST_F(InterpreterTest, HugeValuesTakeTurnsAboveAndBelowAnyInteger) {
    options.hugeValues = true;
    // Twenty-three digits are more than a 64-bit integer can hold. The sign changes with each
    // query, and the model check before them takes no turn.
    const std::string nines(23, '9');
    EXPECT_EQ(Ask(CHECK).bytes, CHECK_ANSWER);
    EXPECT_EQ(Ask(BATTERY).bytes, BATTERY + '\0' + nines + '\0');
    EXPECT_EQ(Ask(BATTERY).bytes, BATTERY + '\0' + "-" + nines + '\0');
    EXPECT_EQ(Ask(BATTERY).bytes, BATTERY + '\0' + nines + '\0');
}
