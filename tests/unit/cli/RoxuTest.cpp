// roxu's commands against a scripted robot on a virtual clock: what goes out, what is printed,
// how long it waits and how it ends.
#include "cli/Roxu.h"
#include "catalogue/ActionBrowser.h"
#include "catalogue/Catalogue.h"
#include "tests/support/AnsweringRobot.h"
#include "tests/support/FakeListControls.h"
#include "tests/support/RoxuInProcess.h"
#include "tests/support/ScriptedSocketApi.h"
#include "tests/support/TextLines.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

using testing_support::Lines;
using testing_support::ScriptedSocketApi;

namespace {

// The model check that comes first on a connection, so it heads the expected texts below. The %d
// is part of the text as sent, not a placeholder to be filled in here.
constexpr const char* MODEL_QUERY = "PRINT:%d:RoxuType";
// The order counts: the first test compares it with the order in which status asks. Its size of
// six also feeds the expected totals, such as 1 + 3 * 6 = 19 texts for three watched samples on
// one connection.
const std::vector<std::string> STATUS_QUERIES = {"PRINT:%d:Batt_Rest", "PRINT:%d:Wait",
                                                 "PRINT:%d:Pink_Ball", "PRINT:%d:ROXUNE",
                                                 "PRINT:%d:Distance",  "PRINT:%d:Distance_Cliff"};

using Robot = testing_support::AnsweringRobot;
using Result = testing_support::RoxuResult;
using World = testing_support::RoxuWorld;

using Values = std::map<std::string, std::string>;

// The raw answers, as against what status makes of them: Wait 1 becomes busy=yes, ROXUNE 2 becomes
// bone=yes, and "-5 mm" becomes -5 with its unit taken off. Changing a value here changes the
// expected lines in several tests.
const Values PROMPT_ROBOT = {{"RoxuType", "7"},       {"Batt_Rest", "80"}, {"Wait", "1"},
                             {"Pink_Ball", "0"},      {"ROXUNE", "2"},     {"Distance", "-5 mm"},
                             {"Distance_Cliff", "71"}};

// Takes the world by reference, so a test can set it up first and read back what the run left in
// it, such as caught.
Result Roxu(const std::vector<std::string>& args, World& world) {
    return testing_support::RunRoxuInProcess(args, world);
}

// For runs that need no prepared world or have nothing to read back from it. Inside the body the
// named parameter is an lvalue, so the call goes to the overload above and not back to this one.
Result Roxu(const std::vector<std::string>& args, World&& world = {}) {
    return Roxu(args, world);
}

// The waits between samples go in steps of 100 ms; the link's own pauses are of other lengths.
std::uint64_t WaitedBetweenSamples(const ScriptedSocketApi& api) {
    std::uint64_t waited = 0;
    // Only sleeps of exactly 100 ms are added. A 3 s wait taken in thirty steps counts as 3000,
    // while a pause of any other length adds nothing.
    for (std::uint32_t ms : api.Sleeps())
        waited += ms == 100 ? ms : 0;
    return waited;
}

} // namespace

// Runs the same sample as text and as JSON, so both forms are held to the same queries and the
// same single connection.
TEST(RoxuStatus, AsksTheSixVariablesOnceAndPrintsOneLineOrOneObject) {
    for (const bool json : {false, true}) {
        // The robot is not handed to Roxu: constructing it is what makes it the one that answers.
        // It must therefore exist before the run and stay alive until its record has been checked.
        Robot robot(PROMPT_ROBOT);
        std::vector<std::string> args = {"-a", "127.0.50.1", "status"};
        if (json)
            args.push_back("--json");
        const Result r = Roxu(args);
        EXPECT_EQ(r.code, 0);
        EXPECT_EQ(r.err, "");
        // Seven texts in all: one model check, then each status variable once. The comparison is
        // exact, so a repeated or reordered query fails it.
        std::vector<std::string> expected = {MODEL_QUERY};
        expected.insert(expected.end(), STATUS_QUERIES.begin(), STATUS_QUERIES.end());
        EXPECT_EQ(robot.Sent(), expected);
        EXPECT_EQ(robot.api.ClosedSockets(), 1);
        if (!json) {
            EXPECT_EQ(r.out, "battery=80% busy=yes ball=no bone=yes distance=-5mm cliff=71mm\n");
            continue;
        }
        const auto j = nlohmann::json::parse(r.out);
        // Whole objects are compared, so an extra field would fail as surely as a wrong one, while
        // the order of the fields does not matter. Numbers and booleans must come as such, not as
        // strings.
        EXPECT_EQ(j, nlohmann::json::parse(R"({"battery":80,"busy":true,"ball":false,
                                               "bone":true,"distance":-5,"cliff":71})"));
    }
}

// One missing answer is shown as unknown and still ends with 0. Only when none of the six
// variables is answered does the run end with 3, and even then the sample is printed.
TEST(RoxuStatus, AVariableWithoutAnAnswerIsUnknownAndNoAnswerAtAllFails) {
    // A copy, because PROMPT_ROBOT is shared by the other tests. A name erased from it is a
    // question the robot leaves unanswered, which must not be reported as "no".
    auto values = PROMPT_ROBOT;
    values.erase("Pink_Ball");
    values["Wait"] = "-3"; // below 0: not performing, as the panel reads it
    Robot some(values);
    Result r = Roxu({"-a", "127.0.50.1", "status"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "battery=80% busy=no ball=unknown bone=yes distance=-5mm cliff=71mm\n");

    // The model check passes, then the robot says nothing more: six queries of 3.24 s each.
    Robot mute(Values{{"RoxuType", "7"}});
    r = Roxu({"-a", "127.0.50.1", "status", "--json"});
    EXPECT_EQ(r.code, 3);
    // Unanswered values are null and never false or 0, so a reader of the JSON can tell "no ball"
    // from "not known".
    EXPECT_EQ(nlohmann::json::parse(r.out), nlohmann::json::parse(R"({"battery":null,"busy":null,
        "ball":null,"bone":null,"distance":null,"cliff":null})"));
    EXPECT_NE(r.err.find("did not answer"), std::string::npos) << r.err;
    // The 500 ms belong to the model check that passed, and the six silent queries add 19440 ms,
    // which makes 19940 ms on the virtual clock.
    EXPECT_EQ(mute.api.SleptMs(), 500u + 6 * 3240u);
}

// Covers the ways a connection can fail to give a usable robot. Each ends with 1, in contrast to
// the 3 given when a robot that passed the check stops answering.
TEST(RoxuStatus, NoRobotEndsWithOneReasonAndJsonSaysItOnTheOutput) {
    const std::string refused = "connection refused (is the robot on?)";
    // One kind of failure with what must follow from it. waitedMs and modelChecks hold the retry
    // rule: silence is asked again up to five times, but a wrong model is an answer, so it ends
    // after one check and 500 ms.
    struct Case {
        const char* name;
        std::map<std::string, std::string> values;
        int connectError; // 0: the connection is made
        std::string reason;
        std::uint64_t waitedMs;
        int modelChecks;
        const char* modelJson; // what "model" holds in the JSON, or nullptr for none
    } cases[] = {
        {"nobody there", {}, plat::WSAECONNREFUSED, refused, 0, 0, nullptr},
        {"no answer to the connection",
         {},
         plat::WSAETIMEDOUT,
         "no answer to the connection",
         0,
         0,
         nullptr},
        // Five attempts of 500 ms and a 3.24 s query each.
        {"silent",
         {},
         0,
         "connected, but no answer to the model question (another program may be using the "
         "robot)",
         18700,
         5,
         nullptr},
        {"model 3", {{"RoxuType", "3"}}, 0, "answered model 3, not a VMB-7", 500, 1, "3"},
    };
    for (const Case& c : cases) {
        for (const bool json : {false, true}) {
            Robot robot(c.values);
            // A connectError of 0 lets the connection succeed, so the failure has to come from the
            // model check instead.
            robot.api.failConnect = c.connectError != 0;
            robot.api.connectError = c.connectError;
            std::vector<std::string> args = {"-a", "127.0.50.2", "status"};
            if (json)
                args.push_back("--json");
            World world;
            world.errorIsTerminal = true; // JSON or not, no progress in the way of a reader
            const Result r = Roxu(args, world);
            EXPECT_EQ(r.code, 1) << c.name;
            if (json) {
                // Compared whole, so not even a wiped progress line may come before the reason,
                // although the world says that stderr is a terminal.
                EXPECT_EQ(r.err, "roxu: 127.0.50.2: " + c.reason + "\n") << c.name;
                // "answered" is false for the robot of model 3 too: it tells whether the model
                // check was passed, not whether anything came back.
                auto expected = nlohmann::json{
                    {"address", "127.0.50.2"}, {"answered", false}, {"reason", c.reason}};
                // The field is added only for a robot that named its model. Parsing "3" gives the
                // number 3, so a string in the output would not match.
                if (c.modelJson)
                    expected["model"] = nlohmann::json::parse(c.modelJson);
                EXPECT_EQ(nlohmann::json::parse(r.out), expected) << c.name;
            } else {
                // A failure leaves stdout empty in text form. For stderr, only what follows the
                // last carriage return is compared. If there were none, npos + 1 would wrap to 0
                // and the whole text would be compared.
                EXPECT_EQ(r.out, "") << c.name;
                // The last line is the reason, alone, after the progress line is wiped.
                EXPECT_EQ(r.err.substr(r.err.rfind('\r') + 1),
                          "roxu: 127.0.50.2: " + c.reason + "\n")
                    << c.name;
            }
            EXPECT_EQ(robot.api.SleptMs(), c.waitedMs) << c.name;
            // This builds modelChecks copies of the query: five for the silent robot, and an empty
            // list, meaning nothing was sent, for the two whose connection failed.
            EXPECT_EQ(robot.Sent(), std::vector<std::string>(c.modelChecks, MODEL_QUERY)) << c.name;
        }
    }
}

// Progress is written only when stderr is a terminal, where a carriage return can redraw the line.
// In a file or pipe the returns would just pile up, so there none may appear at all.
TEST(RoxuStatus, OnATerminalTheConnectingLineCountsTheModelChecksAttempts) {
    // The 19 s of the heading fit the 18.7 s that a silent robot takes to fail in the test above.
    // If the number or length of the attempts changes, both have to follow.
    const std::string heading = "connecting to 127.0.50.2 (up to 19 s)...";
    for (const bool terminal : {false, true}) {
        Robot silent;
        World world;
        world.errorIsTerminal = terminal;
        const Result r = Roxu({"-a", "127.0.50.2", "send", "stop"}, world);
        EXPECT_EQ(r.code, 1);
        if (!terminal) {
            EXPECT_EQ(r.err.find('\r'), std::string::npos) << r.err;
            continue;
        }
        // Shown at once, before any attempt, then redrawn with each attempt's number.
        EXPECT_EQ(r.err.rfind("\r" + heading + "\r", 0), 0u) << r.err;
        // Each search starts where the last one hit, so the attempts must appear in rising order.
        // After a miss the start is npos, and the remaining searches miss as well.
        std::size_t at = 0;
        for (int attempt = 1; attempt <= 5; ++attempt) {
            at = r.err.find(heading + " attempt " + std::to_string(attempt) + " of 5", at);
            EXPECT_NE(at, std::string::npos) << attempt << ": " << r.err;
        }
    }
    // A robot that is there: the line is wiped before anything else is written.
    Robot robot(PROMPT_ROBOT);
    World world;
    world.errorIsTerminal = true;
    const Result r = Roxu({"-a", "127.0.50.2", "status"}, world);
    EXPECT_EQ(r.code, 0);
    // Starting at size() - 2 steps over the return that ends the text and finds the one before it.
    // What lies between them must be blanks only: the spaces that cover the progress line.
    const std::string wiped = r.err.substr(r.err.rfind('\r', r.err.size() - 2));
    EXPECT_EQ(wiped.find_first_not_of(" \r"), std::string::npos) << r.err;
}

// An interrupt is the normal way out of a watch, so it ends with 0. The total number of checks
// fixes the moment of the interrupt exactly, without real time passing.
TEST(RoxuStatus, WatchWaitsBetweenSamplesAndEndsOnInterruptWithTheLinkClosed) {
    Robot robot(PROMPT_ROBOT);
    World world;
    // A whole wait of 2 s looks at the flag before each of its 20 steps and once after it;
    // the third wait is cut short after 0.5 s.
    world.interruptAfterChecks = 21 + 21 + 6;
    const Result r = Roxu({"-a", "127.0.50.1", "status", "--watch", "2", "--json"}, world);
    EXPECT_TRUE(world.caught);
    EXPECT_EQ(r.code, 0);
    // With --watch and --json each sample is an object on a line of its own, not an element of one
    // array, so a reader can parse each line as it arrives.
    const auto lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 3u);
    for (const std::string& line : lines)
        EXPECT_EQ(nlohmann::json::parse(line)["battery"], 80);
    // The model is checked once for the connection and not again for each sample: 1 + 3 * 6 = 19
    // texts.
    EXPECT_EQ(robot.Sent().size(), 1 + 3 * STATUS_QUERIES.size());
    EXPECT_EQ(robot.api.ClosedSockets(), 1);
    EXPECT_EQ(WaitedBetweenSamples(robot.api), 2000u + 2000u + 500u);
}

// Two ends of a watch that nobody interrupts: a lost robot is an error and ends with 3, but a
// reader that has gone away is not and ends with 0 and no message.
TEST(RoxuStatus, WatchStopsWhenTheRobotGoesAwayOrNobodyReads) {
    // The connection is reset after the first sample; --once-lost ends there.
    Robot robot(PROMPT_ROBOT);
    robot.api.PeerFails(plat::WSAECONNRESET, 1000);
    Result r = Roxu({"-a", "127.0.50.1", "status", "--watch", "--once-lost"});
    EXPECT_EQ(r.code, 3);
    EXPECT_EQ(r.err, "roxu: the robot closed the connection\n");
    const auto lines = Lines(r.out);
    // The sample that meets the closed connection is still printed, with each value unknown,
    // before the watch gives up. Hence two lines for one good sample.
    ASSERT_EQ(lines.size(), 2u) << r.out;
    EXPECT_EQ(lines[1], "battery=unknown busy=unknown ball=unknown bone=unknown "
                        "distance=unknown cliff=unknown");
    EXPECT_EQ(robot.api.ClosedSockets(), 1);
    EXPECT_EQ(WaitedBetweenSamples(robot.api), 3000u); // the default

    // The reader goes after two lines: quietly done.
    Robot read(PROMPT_ROBOT);
    World world;
    // The output takes two lines and then behaves as if its reader had gone. This shows only when
    // the third line is written, so the robot has been asked for three samples while two lines
    // came out.
    world.outputLines = 2;
    r = Roxu({"-a", "127.0.50.1", "status", "--watch", "1"}, world);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(Lines(r.out).size(), 2u);
    EXPECT_EQ(read.Sent().size(), 1 + 3 * STATUS_QUERIES.size());
    EXPECT_EQ(read.api.ClosedSockets(), 1);
}

// Eight words make six texts, because look takes the word after it as its direction. Texts are
// compared in order, so a command sent early or twice would show.
TEST(RoxuSend, SendsThePanelsTextsInOrderEachWithItsPauseAndDrain) {
    Robot robot(PROMPT_ROBOT);
    const Result r = Roxu({"-a", "127.0.50.1", "send", "fwd", "look", "up-left", "look", "centre",
                           "left", "stop", "end", "--pause", "250"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(robot.Sent(),
              (std::vector<std::string>{MODEL_QUERY, "PLAY:ACTION:WALK:0:10000",
                                        "PLAY:ACTION:MOVE.HEAD.FAST:60:45",
                                        "PLAY:ACTION:MOVE.HEAD.FAST:0:0", "PLAY:ACTION:TURN:10000",
                                        "PLAY:ACTION:STOP_WALK", "END"}));
    // After the model check: each command's 100 ms, and 250 ms between commands.
    const auto& sent = robot.api.Sent();
    // Index 0 is the model check and 1 the first command, so the first gap between two commands is
    // at 2. Each is the command's own 100 ms plus the 250 ms of --pause, 350 ms together.
    for (std::size_t i = 2; i < sent.size(); ++i)
        EXPECT_EQ(sent[i].atMs - sent[i - 1].atMs, 350u) << i;
    // No pause follows the last command: only its own 100 ms pass before the run ends.
    EXPECT_EQ(robot.api.NowMs() - sent.back().atMs, 100u);
    EXPECT_EQ(robot.api.PendingBytes(), 0u); // every reply drained
}

TEST(RoxuSend, AFailedSendStopsWithThePanelsMessage) {
    Robot robot(PROMPT_ROBOT);
    // Gone once it has answered the model check.
    const auto answer = robot.api.onSend;
    // The first text, the model check, is answered as usual and only then are sends made to fail.
    // The failure thus falls on sit, the first command, and stand must not be tried after it.
    robot.api.onSend = [&](const std::string& sent) {
        answer(sent);
        robot.api.failSend = true;
    };
    const Result r = Roxu({"-a", "127.0.50.1", "send", "sit", "stand"});
    EXPECT_EQ(r.code, 3);
    EXPECT_EQ(r.err, "roxu: Failed to send command to ROXU\nroxu: ROXU may be disconnected\n");
    EXPECT_EQ(robot.Sent(), std::vector<std::string>{MODEL_QUERY});
    EXPECT_EQ(robot.api.ClosedSockets(), 1);
}

// Where --from lets an action play, and what it says of the end, is PlayFromPosture's table.
TEST(RoxuPlay, SendsTheNameAsThePanelDoesAndSaysWhereTheRobotEnds) {
    // sent is the text expected on the link and out is all of stdout. Without --from nothing is
    // printed; with it, the posture in which the action leaves the robot.
    struct Case {
        std::vector<std::string> args;
        const char* sent;
        const char* out;
    } cases[] = {
        {{"play", "L_EDSP.M_JOY.S_MOUTHSTOP"}, "PLAY ACTION L_EDSP.M_JOY.S_MOUTHSTOP", ""},
        // The posture by its name in either case.
        {{"play", "L_CHGPOS.M_SIT.S_QUICK.stand", "--from", "standi2"},
         "PLAY ACTION L_CHGPOS.M_SIT.S_QUICK.stand",
         "SIT\n"},
    };
    for (const Case& c : cases) {
        Robot robot(PROMPT_ROBOT);
        std::vector<std::string> args = {"-a", "127.0.50.1"};
        // The address goes before the subcommand and the row's own words after it, so --from is
        // read as an option of play.
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Result r = Roxu(args);
        EXPECT_EQ(r.code, 0) << c.sent << r.err;
        EXPECT_EQ(r.out, c.out) << c.sent;
        EXPECT_EQ(robot.Sent(), (std::vector<std::string>{MODEL_QUERY, c.sent}));
    }
}

// The lengths here are the longest accepted: 54 characters for a variable and 127 for a raw text.
// The usage test below refuses 55 and 128, so the two tests together pin the limits from both
// sides.
TEST(RoxuQueryAndRaw, AnyVariableAndAnyTextUpToTheLinksSizes) {
    // The answer has a space before the number and a unit after it; query prints the bare 42.
    Robot robot({{"RoxuType", "7"}, {std::string(54, 'V'), " 42 mm"}});
    Result r = Roxu({"-a", "127.0.50.1", "query", std::string(54, 'V')});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "42\n");

    // The name is well formed but not among the robot's values, so it is sent and waited for. That
    // makes it a failure at run time, status 3, and not a usage mistake.
    r = Roxu({"-a", "127.0.50.1", "query", "Unknown_Var"});
    EXPECT_EQ(r.code, 3);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "roxu: Unknown_Var: the robot did not answer\n");

    // A new robot starts with an empty record, so the comparison below sees only the raw run and
    // not the two queries before it.
    Robot raw(Values{{"RoxuType", "7"}});
    r = Roxu({"-a", "127.0.50.1", "raw", std::string(127, 'x')});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(raw.Sent(), (std::vector<std::string>{MODEL_QUERY, std::string(127, 'x')}));
}

// Every mistake is found before anything touches the network.
TEST(RoxuUsage, MistakesEndWithStatusTwoAndNothingSent) {
    // The world has a default, so rows can leave it out; two of them fill it to put a bad address
    // in the variable and none on the command line.
    struct Case {
        std::vector<std::string> args;
        const char* said; // part of what stderr says
        World world = {};
    } cases[] = {
        {{}, "subcommand"},
        {{"fly"}, "fly: no such command"},
        {{"-a", "127.0.50.1"}, "subcommand"},
        {{"-a", "256.1.1.1", "status"}, "256.1.1.1"},
        {{"-a", "1.2.3", "status"}, "1.2.3"},
        {{"-a", "robot", "status"}, "robot"},
        {{"-a", "", "status"}, "not an address"},
        {{"-a", " 1.2.3.4", "status"}, "not an address"},
        {{"-a", "1.2.3.4 ", "status"}, "not an address"},
        {{"-a", "01.2.3.4", "status"}, "not an address"},
        {{"-a", "1.2.3.-4", "status"}, "not an address"},
        {{"status"}, "ROXU_ADDRESS=10.0.1.7, more", {"10.0.1.7, more", std::nullopt}},
        {{"status"}, "ROXU_ADDRESS=", {"", std::nullopt}},
        {{"-a", "1.2.3", "actions"}, "1.2.3"},
        {{"status", "--watch", "0"}, "--watch"},
        {{"status", "--watch", "x"}, "--watch"},
        {{"send"}, "COMMAND"},
        {{"send", "fwd", "jump"}, "jump: no such command"},
        {{"send", "look"}, "look needs a direction"},
        {{"send", "look", "sideways"}, "sideways: no such direction"},
        {{"send", "fwd", "--pause", "-1"}, "--pause"},
        {{"play", "L_EDSP.M_JOY.S_MOUTHSTP"}, "L_EDSP.M_JOY.S_MOUTHSTOP"},
        {{"play", "L_EDSP.M_JOY.S_MOUTHSTOP", "--from", "FLYING"}, "FLYING: no such posture"},
        {{"query", std::string(55, 'V')}, "55 characters"},
        {{"query", ""}, "empty"},
        {{"raw", std::string(128, 'x')}, "128 characters"},
        {{"actions", "FLYING"}, "FLYING: no such posture"},
    };
    for (Case& c : cases) {
        // This robot would answer promptly, so a mistake that slipped through would leave texts in
        // its record instead of merely failing to connect.
        Robot robot(PROMPT_ROBOT);
        const Result r = Roxu(c.args, c.world);
        const std::string what = r.err;
        EXPECT_EQ(r.code, 2) << what;
        EXPECT_EQ(r.out, "") << what;
        EXPECT_NE(r.err.find(c.said), std::string::npos) << c.said << " not in: " << what;
        // Neither count can be negative, so a sum of 0 means both are 0: the socket library was
        // not even started.
        EXPECT_EQ(robot.api.StartupCalls() + int(robot.api.Sent().size()), 0) << what;
    }
}

// The misspelt name lacks one letter. Six lines are the error itself and the five suggestions
// after it, with the nearest name first.
TEST(RoxuUsage, UnknownActionNamesUpToFiveClosest) {
    const Result r = Roxu({"play", "L_FDSP.M_EXCITED.S_TAILSTP"});
    const auto lines = Lines(r.err);
    ASSERT_EQ(lines.size(), 6u) << r.err;
    EXPECT_EQ(lines[1], "roxu:   L_FDSP.M_EXCITED.S_TAILSTOP");
}

TEST(RoxuAddress, OptionThenVariableThenRememberedThenDefault) {
    // Each row leaves out one more source, so the next in line must be used. A remembered 383
    // keeps only its low byte, 383 - 256 = 127, and a remembered address with too few numbers
    // gives way to the default.
    struct Case {
        std::vector<std::string> args;
        World world;
        unsigned char expected[4];
    } cases[] = {
        {{"-a", "127.0.50.3"}, {"127.0.50.4", "127.0.50.5"}, {127, 0, 50, 3}},
        {{}, {"127.0.50.4", "127.0.50.5"}, {127, 0, 50, 4}},
        {{}, {std::nullopt, "127.0.50.5"}, {127, 0, 50, 5}},
        // Read as the panel reads it: leniently, whatever follows the fourth number ignored.
        {{}, {std::nullopt, "127.0.50.6, more"}, {127, 0, 50, 6}},
        {{}, {std::nullopt, "383.0.50.7"}, {127, 0, 50, 7}},
        {{}, {std::nullopt, "1.2.3"}, {10, 0, 1, 100}},
        {{}, {}, {10, 0, 1, 100}},
    };
    for (Case& c : cases) {
        Robot robot(PROMPT_ROBOT);
        robot.api.failConnect = true; // nothing is ever reached
        std::vector<std::string> args = c.args;
        args.push_back("status");
        const Result r = Roxu(args, c.world);
        EXPECT_EQ(r.code, 1);
        // The bytes are recorded as the connection is tried, so they can be read although it
        // fails. They are put in vectors because two arrays would be compared by their addresses
        // and not by content.
        EXPECT_EQ(
            std::vector<unsigned char>(robot.api.connectedBytes, robot.api.connectedBytes + 4),
            std::vector<unsigned char>(c.expected, c.expected + 4));
        EXPECT_EQ(robot.api.connectedPort, 21002u);
    }
}

// No robot is set up here at all: everything in this test has to work from the program and its
// catalogue alone.
TEST(RoxuOffline, HelpVersionAndTheCatalogueGoToStdout) {
    for (const char* command : {"status", "send", "play", "query", "raw", "actions", "postures"}) {
        const Result r = Roxu({command, "--help"});
        EXPECT_EQ(r.code, 0) << command;
        EXPECT_NE(r.out.find(std::string("roxu ") + command), std::string::npos) << r.out;
        EXPECT_EQ(r.err, "");
    }
    Result r = Roxu({"--version"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out.rfind("roxu ", 0), 0u);

    r = Roxu({"postures", "--json"});
    const auto postures = nlohmann::json::parse(r.out);
    // An assertion that stops the test, since the first element is read further down and must
    // exist.
    ASSERT_EQ(postures.size(), 49u);
    int total = 0;
    for (const auto& p : postures)
        total += p["actions"].get<int>();
    EXPECT_EQ(total, 668);
    EXPECT_EQ(postures[0], nlohmann::json::parse(R"({"name":"ANY","actions":360})"));
    EXPECT_EQ(Lines(Roxu({"postures"}).out)[3], "SLEEP 61");

    // Each action once, though the catalogue has some rows twice.
    r = Roxu({"actions", "--json"});
    EXPECT_EQ(nlohmann::json::parse(r.out).size(), 620u);
    EXPECT_EQ(Lines(Roxu({"actions"}).out).size(), 620u);
}

// The listing of every posture is the panel's action list in its order, each name once (the
// panel lists some rows twice), with every end posture of a posture change.
TEST(RoxuOffline, ActionsOfEachPostureAreThePanelsListInItsOrder) {
    CallLog log;
    FakePostureBox box(log);
    FakeActionList list(log);
    ActionBrowser<FakePostureBox, FakeActionList> browser(box, list, nullptr);
    // The posture list is filled before any posture is selected, as SelectPosture works on the
    // rows put there.
    browser.FillPostureList();
    for (int posture = 0; posture < POSTURE_COUNT; ++posture) {
        browser.SelectPosture(posture);
        std::vector<std::string> names;
        std::map<std::string, std::set<int>> ends; // of the posture changes
        for (int i = 0; i < list.Count(); ++i) {
            // A row's data is its index in the catalogue, which leads back to the bare name and
            // the end posture; the text shown in the list can carry a prefix.
            const ActionEntry& row = GetAction(static_cast<int>(list.Data(i)));
            // A linear search in a vector keeps the order of first appearance, which is the order
            // under test. A set would sort the names.
            if (std::find(names.begin(), names.end(), row.name) == names.end())
                names.push_back(row.name);
            if (list.Text(i).rfind(POS_CHANGE_PREFIX, 0) == 0)
                ends[row.name].insert(row.toPosture);
        }
        std::vector<std::string> expected;
        for (const std::string& n : names) {
            // An action that ends in two postures gives "NAME -> A or B". The line equals the bare
            // name only before the first end is added, which picks the arrow once. The set yields
            // the ends by rising posture number, without duplicates.
            std::string line = n;
            for (int end : ends[n])
                line += std::string(line == n ? " -> " : " or ") + GetPostureName(end);
            expected.push_back(line);
        }
        // Upper or lower case alike.
        std::string name = GetPostureName(posture);
        // The cast to unsigned char is needed because std::tolower is undefined for negative
        // values, which a plain char may hold.
        for (char& ch : name)
            ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        const Result r = Roxu({"actions", name});
        EXPECT_EQ(r.code, 0);
        EXPECT_EQ(Lines(r.out), expected) << name;
        const auto json = nlohmann::json::parse(Roxu({"actions", name, "--json"}).out);
        ASSERT_EQ(json.size(), expected.size());
        for (std::size_t i = 0; i < json.size(); ++i) {
            // The name was given in lower case, but "from" must come back in the catalogue's own
            // spelling.
            EXPECT_EQ(json[i]["from"], GetPostureName(posture));
            // JSON gives the bare name, while the text line may go on with its end postures, so
            // the name only has to be the start of the line.
            EXPECT_EQ(expected[i].rfind(json[i]["name"].get<std::string>(), 0), 0u);
        }
        // The fakes write to this log on every round, so it is emptied before the next posture.
        log.clear();
    }
}
