// The robot link against a scripted robot on a virtual clock: every waiting rule exactly.
#include "link/RobotLink.h"
#include "tests/support/ScriptedSocketApi.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

using testing_support::ScriptedSocketApi;

namespace {

const IpAddress4 kRobot{{127, 0, 1, 1}};
const std::string kModelQuery = std::string("PRINT:%d:RoxuType") + '\0';

std::string Z(const std::string& text) {
    return text + '\0';
}

// Answers PRINT queries with the echo and a value, from the nth query on.
void AnswerPrints(ScriptedSocketApi& api, std::string value, int fromQuery = 1) {
    auto count = std::make_shared<int>(0);
    api.onSend = [&api, value, fromQuery, count](const std::string& sent) {
        if (sent.rfind("PRINT:%d:", 0) != 0)
            return;
        if (++*count < fromQuery)
            return;
        api.PeerSends(sent + Z(value));
    };
}

class LinkTest : public ::testing::Test {
protected:
    bool ConnectLink() { return link.Connect(kRobot, ROBOT_PORT, nullptr); }
    ScriptedSocketApi api;
    CRobotLink link;
};

} // namespace

TEST(ValueText, ReadsLikeTheInterpreterWritesIt) {
    struct Case {
        const char* text;
        int value;
    } cases[] = {
        {" 42 mm", 42},
        {"-5", -5},
        {"+7", 7},
        {"mm", 0},
        {"", 0},
        {"-1", -1},
        {"\t\n\v\f\r 12", 12},
        {"+-3", 0},
        {"- 3", 0},
        {"0007x", 7},
        {"2147483647", INT_MAX},
        {"-2147483648", INT_MIN},
        {"2147483648", INT_MAX},
        {"-2147483649", INT_MIN},
        {"99999999999999999999999999", INT_MAX},
        {"-99999999999999999999999999", INT_MIN},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseValueText(c.text), c.value) << '"' << c.text << '"';
}

TEST_F(LinkTest, ByteThatNeverComesCosts640msOver20Polls) {
    ASSERT_TRUE(ConnectLink());
    char b;
    EXPECT_FALSE(link.ReceiveExact(&b, 1));
    EXPECT_EQ(api.SleptMs(), 640u);
    EXPECT_EQ(api.RecvCalls(), 20);
    ASSERT_EQ(api.Sleeps().size(), 20u);
    EXPECT_EQ(api.Sleeps()[8], 10u);
    EXPECT_EQ(api.Sleeps()[9], 50u);
}

TEST_F(LinkTest, ByteOnThe19thPollResetsTheCount) {
    ASSERT_TRUE(ConnectLink());
    // Polls 1..10 come 10 ms apart, then 50 ms: poll 19 is at 90 + 9 * 50 = 540 ms.
    api.PeerSends("a", 540);
    api.PeerSends("b", 540 + 540);
    char buf[2];
    EXPECT_TRUE(link.ReceiveExact(buf, 2));
    EXPECT_EQ(std::string(buf, 2), "ab");
    EXPECT_EQ(api.RecvCalls(), 38);
    EXPECT_EQ(api.SleptMs(), 1080u);
}

TEST_F(LinkTest, StringFromSilentRobotCosts3240ms) {
    ASSERT_TRUE(ConnectLink());
    char buf[128];
    EXPECT_FALSE(link.ReadString(buf, sizeof buf));
    EXPECT_EQ(api.SleptMs(), 3240u);
    EXPECT_EQ(api.RecvCalls(), 100);
}

TEST_F(LinkTest, StringFromClosedConnectionCosts40ms) {
    ASSERT_TRUE(ConnectLink());
    api.PeerCloses();
    char buf[128];
    EXPECT_FALSE(link.ReadString(buf, sizeof buf));
    EXPECT_EQ(api.SleptMs(), 40u);
    EXPECT_EQ(api.RecvCalls(), 5);
}

TEST_F(LinkTest, ResetConnectionFailsReadsAtOnce) {
    ASSERT_TRUE(ConnectLink());
    api.PeerFails(plat::WSAECONNRESET, 0);
    char buf[128];
    EXPECT_FALSE(link.ReadString(buf, sizeof buf));
    EXPECT_EQ(api.SleptMs(), 40u);
    EXPECT_EQ(link.Query("Wait"), -1);
    EXPECT_TRUE(link.IsOpen()); // errors never change the state
}

TEST_F(LinkTest, FailureCountCoversTheWholeString) {
    ASSERT_TRUE(ConnectLink());
    // Four failed byte reads (4 * 640 + 4 * 10 ms), then bytes, then silence: the fifth
    // failure ends the read although bytes came in between.
    api.PeerSends("ab", 2600);
    char buf[128];
    EXPECT_FALSE(link.ReadString(buf, sizeof buf));
    EXPECT_EQ(api.SleptMs(), 3240u);
}

TEST_F(LinkTest, StringsReadUpToTheirNulOneByteAtATime) {
    ASSERT_TRUE(ConnectLink());
    api.PeerSends(Z("hello") + Z("") + "x");
    char buf[128];
    ASSERT_TRUE(link.ReadString(buf, sizeof buf));
    EXPECT_STREQ(buf, "hello");
    ASSERT_TRUE(link.ReadString(buf, sizeof buf));
    EXPECT_STREQ(buf, "");
    for (int len : api.recvLengths)
        EXPECT_EQ(len, 1);
    EXPECT_EQ(api.SleptMs(), 0u);
}

TEST_F(LinkTest, LongStringIsCutAt127AndTheRestReadNext) {
    ASSERT_TRUE(ConnectLink());
    api.PeerSends(Z(std::string(127, 'x') + "tail"));
    char buf[128];
    ASSERT_TRUE(link.ReadString(buf, sizeof buf));
    EXPECT_EQ(std::string(buf), std::string(127, 'x'));
    ASSERT_TRUE(link.ReadString(buf, sizeof buf));
    EXPECT_STREQ(buf, "tail");
}

TEST_F(LinkTest, TinyBuffersReadNothing) {
    ASSERT_TRUE(ConnectLink());
    api.PeerSends(Z("abc"));
    char buf[1] = {'?'};
    EXPECT_TRUE(link.ReadString(buf, 1));
    EXPECT_EQ(buf[0], '\0');
    EXPECT_TRUE(link.ReadString(nullptr, 0));
    EXPECT_EQ(api.RecvCalls(), 0);
    EXPECT_TRUE(link.ReceiveExact(nullptr, 0));
}

TEST_F(LinkTest, QuerySendsOneCommandWithItsNulAndReadsTheValue) {
    ASSERT_TRUE(ConnectLink());
    AnswerPrints(api, " 42 mm");
    api.PeerSends("stale reply");
    EXPECT_EQ(link.Query("Distance"), 42);
    ASSERT_EQ(api.Sent().size(), 1u);
    EXPECT_EQ(api.Sent()[0].bytes, Z("PRINT:%d:Distance"));
    EXPECT_EQ(api.PendingBytes(), 0u);
}

TEST_F(LinkTest, EchoRules) {
    struct Case {
        std::string echo;
        int result;
    } cases[] = {
        {"PRINT:%d:Batt_Rest", 57}, {"PRINT:%d:Batt_Rest = and more", 57},
        {"PRINT:%d:Batt_Res", -1},  // a part of the command
        {"PRINT:%d:batt_Rest", -1}, // case counts
        {"PRINT:%d:Batt_Resx", -1}, {"", -1},
    };
    for (const Case& c : cases) {
        ScriptedSocketApi fresh;
        CRobotLink l;
        ASSERT_TRUE(l.Connect(kRobot, ROBOT_PORT, nullptr));
        fresh.onSend = [&](const std::string&) { fresh.PeerSends(Z(c.echo) + Z("57")); };
        EXPECT_EQ(l.Query("Batt_Rest"), c.result) << c.echo;
        // After a wrong echo the value string is left unread for the next Drain.
        EXPECT_EQ(fresh.PendingBytes(), c.result == -1 ? 3u : 0u) << c.echo;
        l.Close();
    }
}

TEST_F(LinkTest, QueryWithEchoButNoValueWaitsForTheValueString) {
    ASSERT_TRUE(ConnectLink());
    api.onSend = [&](const std::string& sent) { api.PeerSends(sent); };
    EXPECT_EQ(link.Query("Wait"), -1);
    EXPECT_EQ(api.SleptMs(), 3240u);
}

// A question that may be given up ends at the first wait after giveUp says so, whatever part
// of the answer it waits for, and never later than one poll's pause: the robot's answer may
// come any time later or never.
TEST_F(LinkTest, AQuestionGivenUpEndsAtItsNextWait) {
    constexpr std::uint64_t NEVER = 100000;
    const struct {
        const char* name;
        std::string answer; // what the robot sends at once, '|' for each NUL
        std::uint64_t giveUpAtMs;
        int value;
        std::uint64_t endsAtMs; // where it is not given up
    } cases[] = {
        {"before it is asked", "", 0, -1, 0},
        {"among the fast polls", "", 65, -1, 0},
        {"among the slow polls", "", 415, -1, 0},
        {"in the pause between reads", "", 645, -1, 0},
        {"in a later read", "", 2345, -1, 0},
        {"after the echo", "PRINT:%d:Wait|", 1234, -1, 0},
        // An answer that needs no wait is taken; nothing asks to give it up.
        {"answered", "PRINT:%d:Wait|7|", NEVER, 7, 0},
        // Without a reason to give up, the link's own rule.
        {"never", "", NEVER, -1, 3240},
    };
    for (const auto& c : cases) {
        ScriptedSocketApi fresh;
        CRobotLink l;
        ASSERT_TRUE(l.Connect(kRobot, ROBOT_PORT, nullptr));
        std::string answer = c.answer;
        std::replace(answer.begin(), answer.end(), '|', '\0');
        fresh.onSend = [&](const std::string&) { fresh.PeerSends(answer); };
        const std::function<bool()> giveUp = [&] { return fresh.NowMs() >= c.giveUpAtMs; };
        bool gaveUp = false;
        EXPECT_EQ(l.Query("Wait", giveUp, gaveUp), c.value) << c.name;
        EXPECT_EQ(gaveUp, c.giveUpAtMs != NEVER) << c.name;
        if (gaveUp) {
            EXPECT_GE(fresh.NowMs(), c.giveUpAtMs) << c.name;
            EXPECT_LE(fresh.NowMs(), c.giveUpAtMs + POLL_SLOW_PAUSE_MS) << c.name;
        } else {
            EXPECT_EQ(fresh.NowMs(), c.endsAtMs) << c.name;
        }
        // Given up before it was asked, the question never went out.
        EXPECT_EQ(fresh.Sent().size(), c.giveUpAtMs == 0 ? 0u : 1u) << c.name;
        l.Close();
    }
}

TEST_F(LinkTest, OpenAgainstSilentRobotMakesFiveAttempts) {
    EXPECT_FALSE(link.Open(kRobot));
    EXPECT_EQ(api.SleptMs(), 18700u);
    EXPECT_EQ(api.Sent().size(), 5u);
    for (const auto& s : api.Sent())
        EXPECT_EQ(s.bytes, kModelQuery);
    EXPECT_FALSE(link.IsOpen());
    EXPECT_EQ(api.ClosedSockets(), 1);
}

TEST_F(LinkTest, OpenSucceedsOnTheThirdAttempt) {
    AnswerPrints(api, "7", 3);
    EXPECT_TRUE(link.Open(kRobot));
    EXPECT_TRUE(link.IsOpen());
    EXPECT_EQ(api.Sent().size(), 3u);
    EXPECT_EQ(api.SleptMs(), 2 * (500u + 3240u) + 500u);
    EXPECT_TRUE(api.NonBlocking());
    EXPECT_EQ(api.connectedPort, 21002u);
    EXPECT_EQ(std::memcmp(api.connectedBytes, kRobot.bytes, 4), 0);
}

TEST_F(LinkTest, OpenAcceptsPlusSevenAndRejectsOtherModelsAfterOneAttempt) {
    struct Case {
        const char* value;
        bool opens;
    } cases[] = {{"7", true},  {"+7", true},  {" 7 ", true}, {"3", false},
                 {"0", false}, {"77", false}, {"", false}};
    for (const Case& c : cases) {
        ScriptedSocketApi fresh;
        CRobotLink l;
        AnswerPrints(fresh, c.value);
        EXPECT_EQ(l.Open(kRobot), c.opens) << c.value;
        EXPECT_EQ(l.IsOpen(), c.opens) << c.value;
        EXPECT_EQ(fresh.Sent().size(), 1u) << c.value;
        EXPECT_EQ(fresh.SleptMs(), 500u) << c.value;
        l.Close();
    }
}

TEST_F(LinkTest, OpenDrainsBeforeEachAttempt) {
    api.PeerSends("boot banner");
    AnswerPrints(api, "7");
    EXPECT_TRUE(link.Open(kRobot));
}

// Each way an opening fails has its own reason; progress hears the connect, then each model
// question just before its pause, on the virtual clock.
TEST(LinkOpenReport, TellsWhyAndCountsTheAttempts) {
    struct Case {
        const char* name;
        int connectError;  // 0: connected
        const char* model; // what the robot answers, nullptr for nothing
        OpenFailure failure;
        int answered;
        std::vector<int> attempts;
        std::vector<std::uint64_t> atMs;
    } cases[] = {
        {"refused", plat::WSAECONNREFUSED, nullptr, OpenFailure::Refused, NO_ANSWER, {0}, {0}},
        {"unanswered request",
         plat::WSAETIMEDOUT,
         nullptr,
         OpenFailure::NoConnection,
         NO_ANSWER,
         {0},
         {0}},
        {"silent",
         0,
         nullptr,
         OpenFailure::NoModelAnswer,
         NO_ANSWER,
         {0, 1, 2, 3, 4, 5},
         {0, 0, 3740, 7480, 11220, 14960}},
        {"model 3", 0, "3", OpenFailure::OtherModel, 3, {0, 1}, {0, 0}},
        {"model 7", 0, "7", OpenFailure::None, 7, {0, 1}, {0, 0}},
    };
    for (const Case& c : cases) {
        ScriptedSocketApi api;
        api.failConnect = c.connectError != 0;
        api.connectError = c.connectError;
        if (c.model)
            AnswerPrints(api, c.model);
        CRobotLink link;
        OpenReport report;
        std::vector<int> attempts;
        std::vector<std::uint64_t> atMs;
        const bool opened = link.Open(kRobot, report, [&](const OpenStep& step) {
            attempts.push_back(step.attempt);
            atMs.push_back(api.NowMs());
        });
        EXPECT_EQ(opened, c.failure == OpenFailure::None) << c.name;
        EXPECT_EQ(link.IsOpen(), opened) << c.name;
        EXPECT_EQ(report.failure, c.failure) << c.name;
        EXPECT_EQ(report.model, c.answered) << c.name;
        EXPECT_EQ(attempts, c.attempts) << c.name;
        EXPECT_EQ(atMs, c.atMs) << c.name;
        if (c.failure == OpenFailure::NoModelAnswer) {
            EXPECT_EQ(api.SleptMs(), MODEL_CHECK_SILENT_MS); // the bound roxu announces
        }
    }
    EXPECT_EQ(OpenFailureText({OpenFailure::OtherModel, 3}), "answered model 3, not a VMB-7");
    EXPECT_EQ(OpenFailureText({}), "");
}

static void FailuresCopyTheirTextOnlyWhenAskedAndLeaveTheLinkClosed() {
    struct Case {
        int startup;
        bool socket, connect;
        const char* text;
    } cases[] = {
        {10091, false, false, "WSAStartup failed"},
        {0, true, false, "socket alloc failed"},
        {0, false, true, "connect failed - ROXU not found"},
    };
    for (const Case& c : cases) {
        ScriptedSocketApi api;
        api.failStartup = c.startup;
        api.failSocket = c.socket;
        api.failConnect = c.connect;
        CRobotLink link;
        char err[LINK_ERROR_BUFFER_SIZE];
        std::memset(err, '#', sizeof err);
        EXPECT_FALSE(link.Open(kRobot, err)) << c.text;
        EXPECT_STREQ(err, c.text);
        EXPECT_FALSE(link.IsOpen());
        EXPECT_EQ(api.ClosedSockets(), c.connect ? 1 : 0) << c.text;
        EXPECT_FALSE(link.Connect(kRobot, ROBOT_PORT, nullptr)) << c.text;
    }
}

static void StartupIsRetriedUntilItSucceedsThenDoneOnce() {
    ScriptedSocketApi api;
    CRobotLink link;
    api.failStartup = 10091;
    EXPECT_FALSE(link.Connect(kRobot, ROBOT_PORT, nullptr));
    api.failStartup = 0;
    EXPECT_TRUE(link.Connect(kRobot, ROBOT_PORT, nullptr));
    link.Close();
    EXPECT_TRUE(link.Connect(kRobot, ROBOT_PORT, nullptr));
    EXPECT_EQ(api.StartupCalls(), 2);
}

TEST_F(LinkTest, ClosedLinkFailsAtOnce) {
    EXPECT_TRUE(link.Close());
    EXPECT_TRUE(link.Close());
    EXPECT_FALSE(link.Send("x", 2));
    link.Drain();
    EXPECT_EQ(link.Query("Wait"), -1);
    EXPECT_EQ(api.SleptMs(), 0u);
    EXPECT_TRUE(api.Sent().empty());
    ASSERT_TRUE(ConnectLink());
    EXPECT_TRUE(link.Close());
    EXPECT_TRUE(link.Close());
    EXPECT_EQ(api.ClosedSockets(), 1);
}

TEST_F(LinkTest, DrainDropsEverythingWaitingWithoutWaiting) {
    ASSERT_TRUE(ConnectLink());
    link.Drain();
    EXPECT_EQ(api.RecvCalls(), 1);
    api.PeerSends(Z("OK") + Z("late"));
    api.PeerSends("later", 100);
    link.Drain();
    EXPECT_EQ(api.PendingBytes(), 5u);
    EXPECT_EQ(api.SleptMs(), 0u);
    for (int len : api.recvLengths)
        EXPECT_EQ(len, 1);
    api.PeerCloses();
    EXPECT_FALSE(link.Drain()); // the end of the connection ends it too, and says so
}

// Drain tells a connection that still works (nothing waiting, or bytes dropped) from one the
// robot has closed or reset, and from a closed link.
TEST_F(LinkTest, DrainSaysWhetherTheConnectionStillWorks) {
    ASSERT_TRUE(ConnectLink());
    EXPECT_TRUE(link.Drain());
    api.PeerSends(Z("late"));
    EXPECT_TRUE(link.Drain());
    api.PeerFails(plat::WSAECONNRESET, api.NowMs());
    EXPECT_FALSE(link.Drain());
    link.Close();
    EXPECT_FALSE(link.Drain());
}

TEST_F(LinkTest, DrainStopsAtItsBoundAndLeavesTheRestForTheNext) {
    ASSERT_TRUE(ConnectLink());
    api.PeerSends(std::string(DRAIN_MAX_BYTES + 10, 'x'));
    link.Drain();
    EXPECT_EQ(api.PendingBytes(), 10u);
    EXPECT_EQ(api.RecvCalls(), DRAIN_MAX_BYTES);
    link.Drain();
    EXPECT_EQ(api.PendingBytes(), 0u);
    EXPECT_EQ(api.SleptMs(), 0u);
}

// A robot that never stops sending: every Drain takes its share and no more, so the model
// check costs its own pauses and a bounded number of reads, and the noise is still coming.
TEST_F(LinkTest, RobotThatNeverStopsSendingCostsTheModelCheckOnlyItsPauses) {
    std::string noise;
    while (noise.size() < 12u * DRAIN_MAX_BYTES)
        noise += Z("NOISE");
    api.PeerSends(noise);
    AnswerPrints(api, "7"); // each answer comes behind the noise
    EXPECT_FALSE(link.Open(kRobot));
    EXPECT_EQ(api.SleptMs(), MODEL_CHECK_ATTEMPTS * MODEL_CHECK_PAUSE_MS);
    EXPECT_LE(api.RecvCalls(), MODEL_CHECK_ATTEMPTS * (2 * DRAIN_MAX_BYTES + QUERY_REPLY_SIZE));
    EXPECT_GT(api.PendingBytes(), 0u);
    EXPECT_FALSE(link.IsOpen());
}

TEST_F(LinkTest, SendFailureMakesQueryFailWithoutReading) {
    ASSERT_TRUE(ConnectLink());
    api.failSend = true;
    EXPECT_FALSE(link.SendString("RUN"));
    int before = api.RecvCalls();
    EXPECT_EQ(link.Query("Wait"), -1);
    EXPECT_EQ(api.RecvCalls(), before + 1); // only its Drain
}

TEST(LinkConnect, FailuresCopyTheirTextOnlyWhenAskedAndLeaveTheLinkClosed) {
    // The socket library is started once per process, so this runs in a fresh one.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            FailuresCopyTheirTextOnlyWhenAskedAndLeaveTheLinkClosed();
            std::exit(::testing::Test::HasFailure() ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(LinkConnect, StartupIsRetriedUntilItSucceedsThenDoneOnce) {
    // The socket library is started once per process, so this runs in a fresh one.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            StartupIsRetriedUntilItSucceedsThenDoneOnce();
            std::exit(::testing::Test::HasFailure() ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
}
