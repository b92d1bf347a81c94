// roxu run against a scripted robot on a virtual clock: the routine's commands and pauses as
// they go out, how a run ends early, and the files it refuses before anything is sent.
#include "cli/Roxu.h"
#include "tests/support/RoxuInProcess.h"
#include "tests/support/ScratchFile.h"
#include "tests/support/ScriptedSocketApi.h"
#include "tests/support/TextLines.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using testing_support::Lines;
using testing_support::ScriptedSocketApi;

namespace {

// Each test writes a routine to a scratch file, runs roxu on it in process and then reads back
// what went over a scripted socket, and when. BusyRobot hooks into that socket: a send calls its
// handler, which queues the reply at once, and busy times are reckoned on the socket's virtual
// clock, so times can be compared exactly. The robot has to be set up before the run and read
// after it. Early ends are judged by the exit status (2 refused, 3 stopped by a failed step,
// ROXU_EXIT_INTERRUPTED for Ctrl-C), by the messages and by the last texts sent.
constexpr const char* ADDRESS = "127.0.58.10";
constexpr const char* MODEL_QUERY = "PRINT:%d:RoxuType";
constexpr const char* WAIT_QUERY = "PRINT:%d:Wait";
// Sent by the step "send stop", and also by roxu itself when a run ends early after a walk has
// begun, so a test has to tell the two apart by time or position.
constexpr const char* STOP_WALK = "PLAY:ACTION:STOP_WALK";

// A model 7 that is busy for a while after each action it plays, on the virtual clock.
class BusyRobot {
public:
    // Counts from a "PLAY ACTION " text, with the space. Walks, head moves and postures go out as
    // "PLAY:ACTION:" and do not make the robot busy.
    std::uint64_t actionMs = 2000;
    // Overrides the clock: Wait is answered with 1 even if nothing was played, so a wait for idle
    // can end only by its limit or an interruption.
    bool alwaysBusy = false;
    // When false the model question is still answered, so the run gets past its check and meets
    // the silence in a step.
    bool answersAfterCheck = true;

    // The handler keeps a pointer to this object, so a BusyRobot must stay where it was built and
    // not be copied or moved.
    BusyRobot() {
        api.onSend = [this](const std::string& sent) {
            const std::string text = sent.substr(0, sent.find('\0'));
            if (text.rfind("PLAY ACTION ", 0) == 0)
                m_busyUntil = api.NowMs() + actionMs;
            std::string value;
            // The order of the branches matters. The model question comes first, so
            // answersAfterCheck cannot silence it. Texts that are not questions get no reply. Wait
            // is 1 while the clock is below m_busyUntil: an action played at 1000 for 2000 ms is
            // busy at 2999 and idle at 3000. Any other variable reads 64.
            if (text == MODEL_QUERY)
                value = "7";
            else if (!answersAfterCheck || text.rfind("PRINT:%d:", 0) != 0)
                return;
            else if (text == WAIT_QUERY)
                value = alwaysBusy || api.NowMs() < m_busyUntil ? "1" : "0";
            else
                value = "64";
            // A reply is the question as it came, with its NUL, then the value with a NUL of its
            // own.
            api.PeerSends(sent + value + '\0');
        };
    }
    // Every text sent, without its NUL, and when it went out.
    std::vector<std::string> Sent() const {
        std::vector<std::string> texts;
        for (const auto& s : api.Sent())
            texts.push_back(s.bytes.substr(0, s.bytes.find('\0')));
        return texts;
    }
    // Gives the time of the first sending if a text went out more than once. A missing text is
    // recorded as a failure and 0 is returned, because the fatal assertions cannot be used in a
    // function that returns a value.
    std::uint64_t SentAt(const std::string& text) const {
        for (const auto& s : api.Sent()) {
            if (s.bytes.substr(0, s.bytes.find('\0')) == text)
                return s.atMs;
        }
        ADD_FAILURE() << text << " was never sent";
        return 0;
    }
    // Public so that a test can put in its own handler, make sends fail, or count closed sockets
    // and startup calls.
    ScriptedSocketApi api;

private:
    // A time on the virtual clock, not a duration. At 0 the robot is idle until its first action,
    // and each new action sets the time afresh.
    std::uint64_t m_busyUntil = 0;
};

using RoutineFile = testing_support::ScratchFile;

using Result = testing_support::RoxuResult;

// interruptAfter: how many looks at the flag before the user presses Ctrl-C (-1: never).
Result Roxu(const std::vector<std::string>& args, int interruptAfter = -1) {
    testing_support::RoxuWorld world;
    world.interruptAfterChecks = interruptAfter;
    return testing_support::RunRoxuInProcess(args, world);
}

// The extra options go after the file name, so these runs also show that roxu takes options there.
Result RunRoutine(const RoutineFile& file, std::vector<std::string> more = {},
                  int interruptAfter = -1) {
    std::vector<std::string> args = {"-a", ADDRESS, "run", file.Path()};
    args.insert(args.end(), more.begin(), more.end());
    return Roxu(args, interruptAfter);
}

} // namespace

TEST(RoxuRun, PlaysEachStepInOrderOnTheLinksClock) {
    BusyRobot robot;
    const RoutineFile file("# a greeting\n"
                           "send fwd\n"
                           "sleep 1500\n"
                           "send stop\n"
                           "\n"
                           "play L_REQ.M_PLYME.S_GIVETOUCH.stand   # paw\n"
                           "wait idle 10000\n"
                           "query Batt_Rest\n"
                           "look centre\n");
    const Result r = RunRoutine(file);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "");

    const std::vector<std::string> sent = robot.Sent();
    // Four texts before the polls, at least one poll and two after them. The slices below would
    // run outside the list if it were shorter.
    ASSERT_GE(sent.size(), 7u);
    const std::vector<std::string> before = {MODEL_QUERY, "PLAY:ACTION:WALK:0:10000", STOP_WALK,
                                             "PLAY ACTION L_REQ.M_PLYME.S_GIVETOUCH.stand"};
    EXPECT_EQ(std::vector<std::string>(sent.begin(), sent.begin() + 4), before);
    EXPECT_EQ(std::vector<std::string>(sent.end() - 2, sent.end()),
              (std::vector<std::string>{"PRINT:%d:Batt_Rest", "PLAY:ACTION:MOVE.HEAD.FAST:0:0"}));
    // Whatever lies between the two fixed parts must be the idle question and nothing else; the
    // number of polls is left open here and their times are checked below.
    const std::vector<std::string> polls(sent.begin() + 4, sent.end() - 2);
    EXPECT_EQ(polls, std::vector<std::string>(polls.size(), WAIT_QUERY));

    // The sleep lies between the two sends, after the first one's settling pause.
    EXPECT_EQ(robot.SentAt(STOP_WALK) - robot.SentAt("PLAY:ACTION:WALK:0:10000"), 100u + 1500u);
    // The robot is asked every 200 ms, and the wait ends at the first answer after its action.
    const std::uint64_t played = robot.SentAt(before.back());
    // Times since the action was sent. With polls exactly 200 ms apart they would be 100, 300 and
    // so on to 1900 and 2100. The last but one falls inside the 2000 ms of the action and the last
    // one after it, which shows that the wait neither ends early nor asks again once idle.
    std::vector<std::uint64_t> asked;
    for (const auto& s : robot.api.Sent()) {
        if (s.bytes.rfind(WAIT_QUERY, 0) == 0)
            asked.push_back(s.atMs - played);
    }
    ASSERT_GE(asked.size(), 2u);
    EXPECT_EQ(asked.front(), 100u);
    for (std::size_t i = 1; i < asked.size(); ++i)
        EXPECT_GE(asked[i] - asked[i - 1], 200u);
    EXPECT_LT(asked[asked.size() - 2], robot.actionMs);
    EXPECT_GE(asked.back(), robot.actionMs);

    const auto lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 7u) << r.out;
    EXPECT_EQ(lines[0], "step 1, line 2: send fwd: sent");
    EXPECT_EQ(lines[1], "step 2, line 3: sleep 1500: slept 1500 ms");
    EXPECT_EQ(lines[3], "step 4, line 6: play L_REQ.M_PLYME.S_GIVETOUCH.stand: sent");
    EXPECT_EQ(lines[4].rfind("step 5, line 7: wait idle 10000: idle after ", 0), 0u) << lines[4];
    EXPECT_EQ(lines[5], "step 6, line 8: query Batt_Rest: 64");
    // The link is closed exactly once, at the end of a good run too.
    EXPECT_EQ(robot.api.ClosedSockets(), 1);
}

TEST(RoxuRun, AFailedStepStopsTheRunThereAndTheWalkWithIt) {
    struct Case {
        const char* name;
        bool alwaysBusy, answers, failSend;
        // What follows the model question, with the walking stop that roxu adds by itself. It is
        // empty when the send fails: the walk did not go out, and no stop is listed either.
        std::vector<std::string> sentAfterCheck;
        const char* why;
    } cases[] = {
        // Asked at 0, 200, ... 1000 ms after the walk's settling pause.
        {"busy",
         true,
         true,
         false,
         {"PLAY:ACTION:WALK:0:10000", WAIT_QUERY, WAIT_QUERY, WAIT_QUERY, WAIT_QUERY, WAIT_QUERY,
          WAIT_QUERY, STOP_WALK},
         ":2: wait idle 1000: still busy after "},
        // One unanswered question takes longer than the whole wait.
        {"silent",
         false,
         false,
         false,
         {"PLAY:ACTION:WALK:0:10000", WAIT_QUERY, STOP_WALK},
         ":2: wait idle 1000: no answer after 3240 ms; the run stops here"},
        {"send fails", false, true, true, {}, ":1: send fwd: the send failed; the run stops here"},
    };
    for (const Case& c : cases) {
        BusyRobot robot;
        robot.alwaysBusy = c.alwaysBusy;
        robot.answersAfterCheck = c.answers;
        const RoutineFile file("send fwd\nwait idle 1000\nsend stand\n");
        // Takes the place of the robot's own handler. It answers the model question by hand and
        // then makes sends fail, so the first step is the one that meets the failure.
        if (c.failSend)
            robot.api.onSend = [&](const std::string&) {
                // The length is given because the text holds NULs, at which a plain conversion
                // would stop: 17 characters, a NUL, the 7 and a NUL make 20. The literal is in two
                // pieces because "\07" would be read as a single octal escape.
                robot.api.PeerSends(std::string("PRINT:%d:RoxuType\0"
                                                "7\0",
                                                20));
                robot.api.failSend = true;
            };
        const Result r = RunRoutine(file);
        EXPECT_EQ(r.code, 3) << c.name;
        std::vector<std::string> expected = {MODEL_QUERY};
        expected.insert(expected.end(), c.sentAfterCheck.begin(), c.sentAfterCheck.end());
        EXPECT_EQ(robot.Sent(), expected) << c.name;
        EXPECT_NE(r.err.find(file.Path() + c.why), std::string::npos) << c.name << r.err;
        // The failed step gets a line as well: one line if the walk itself fails, two if the wait
        // after it does. The last step is not reached in any case.
        EXPECT_EQ(Lines(r.out).size(), c.failSend ? 1u : 2u) << c.name << r.out;
        EXPECT_EQ(robot.api.ClosedSockets(), 1) << c.name;
    }
}

TEST(RoxuRun, AConditionWithoutAnAnswerStopsTheRunAndTheWalkNamingItsLine) {
    const RoutineFile file("send fwd\n# patrol\nuntil ball seen\n  sleep 100\nend\nsend sit\n");
    {
        // No answer is not taken as "not seen": the loop does not go round on a guess, and the run
        // stops after a single question.
        BusyRobot robot;
        robot.answersAfterCheck = false;
        const Result r = RunRoutine(file);
        EXPECT_EQ(r.code, 3);
        EXPECT_EQ(robot.Sent(), (std::vector<std::string>{MODEL_QUERY, "PLAY:ACTION:WALK:0:10000",
                                                          "PRINT:%d:Pink_Ball", STOP_WALK}));
        EXPECT_EQ(r.err, "roxu: " + file.Path() +
                             ":3: until ball seen: no answer to Pink_Ball; the run stops here\n");
        EXPECT_EQ(Lines(r.out).back(), "step 2, line 3: until ball seen: no answer to Pink_Ball");
    }
    // Answered (the robot says 64: seen), the loop ends at once and the run goes on.
    BusyRobot robot;
    // The loop's body and its end are steps 3 and 4. They are skipped but keep their numbers, so
    // the next step played is 5.
    const Result seen = RunRoutine(file);
    EXPECT_EQ(seen.code, 0) << seen.err;
    EXPECT_EQ(Lines(seen.out), (std::vector<std::string>{"step 1, line 1: send fwd: sent",
                                                         "step 2, line 3: until ball seen: yes",
                                                         "step 5, line 6: send sit: sent"}));
}

TEST(RoxuRun, SayPrintsItsTimeAndAMoveNeverPlayedIsAWarning) {
    BusyRobot robot;
    const RoutineFile file(
        "say off we go\ndo hop\nsay   done\ndefine hop\n  send stand\n  sleep 700\nend\n"
        "define spare\nend\n");
    const Result r = RunRoutine(file);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err,
              "roxu: " + file.Path() + ":8: warning: define spare: the move is never played\n");
    // Steps are numbered by their place in the file but listed as they are played, so the steps of
    // the move, 5 and 6, come before step 3. The last time is 100 ms of settling after the send
    // plus 700 ms of sleep. The spaces after "say" shrink to one.
    EXPECT_EQ(Lines(r.out), (std::vector<std::string>{
                                "step 1, line 1: say off we go: at 0 ms",
                                "step 2, line 2: do hop: playing",
                                "step 5, line 5: send stand: sent",
                                "step 6, line 6: sleep 700: slept 700 ms",
                                "step 3, line 3: say done: at 800 ms",
                            }));
}

TEST(RoxuRun, TraceAndJsonFollowTheRunOnTheLinksClock) {
    BusyRobot robot;
    const RoutineFile file("send fwd\nsleep 1500\nif ball seen\n  send stop\nend\n");
    Result r = RunRoutine(file, {"--trace"});
    EXPECT_EQ(r.code, 0) << r.err;
    // The trace shows a step before it begins and the text or the value behind its outcome before
    // the result line. The closing "end" is traced but has no result.
    EXPECT_EQ(Lines(r.out), (std::vector<std::string>{
                                "trace: line 1: send fwd",
                                "trace: line 1: send fwd: PLAY:ACTION:WALK:0:10000 -> sent",
                                "step 1, line 1: send fwd: sent",
                                "trace: line 2: sleep 1500",
                                "step 2, line 2: sleep 1500: slept 1500 ms",
                                "trace: line 3: if ball seen",
                                "trace: line 3: if ball seen: Pink_Ball=64 -> true",
                                "step 3, line 3: if ball seen: yes",
                                "trace: line 4: send stop",
                                "trace: line 4: send stop: PLAY:ACTION:STOP_WALK -> sent",
                                "step 4, line 4: send stop: sent",
                                "trace: line 5: end",
                            }));
    // Each event's time since the start: a step begins when the one before has ended.
    BusyRobot again;
    r = RunRoutine(file, {"--trace", "--json"});
    EXPECT_EQ(r.code, 0) << r.err;
    std::vector<std::string> events;
    // Every line has to be a JSON object by itself, with event, line and ms; parse or get would
    // throw otherwise and fail the test.
    for (const std::string& line : Lines(r.out)) {
        const auto event = nlohmann::json::parse(line);
        events.push_back(event["event"].get<std::string>() + " " +
                         std::to_string(event["line"].get<int>()) + " " +
                         std::to_string(event["ms"].get<int>()));
    }
    // A send is reported after its 100 ms settling pause, so step 1 begins at 0 and its send
    // stands at 100. The sleep then runs from 100 to 1600, the condition takes no time, and the
    // second send ends at 1700.
    EXPECT_EQ(events, (std::vector<std::string>{"step 1 0", "send 1 100", "result 1 100",
                                                "step 2 100", "result 2 1600", "step 3 1600",
                                                "condition 3 1600", "result 3 1600", "step 4 1600",
                                                "send 4 1700", "result 4 1700", "step 5 1700"}));
    // Tracing must not send anything extra: these are the routine's own texts and the model
    // question.
    EXPECT_EQ(again.Sent(), (std::vector<std::string>{MODEL_QUERY, "PLAY:ACTION:WALK:0:10000",
                                                      "PRINT:%d:Pink_Ball", STOP_WALK}));
}

TEST(RoxuRun, CtrlCStopsTheWalkClosesTheLinkAndEndsWithItsOwnStatus) {
    struct Case {
        const char* waitStep;
        std::vector<std::string> sentBetween; // after the walk, before its stop
    } cases[] = {
        {"sleep 5000", {}},
        {"wait idle 5000", {WAIT_QUERY}},
    };
    for (const Case& c : cases) {
        BusyRobot robot;
        // Keeps "wait idle" from ending by itself, so the interruption is what ends it.
        robot.alwaysBusy = true;
        const RoutineFile file("send fwd\n" + std::string(c.waitStep) + "\nsend stop\nsend sit\n");
        // Looks before the first step, before its send, before the second step and twice in
        // its first 200 ms; then the user presses Ctrl-C.
        const Result r = RunRoutine(file, {}, 6);
        EXPECT_EQ(r.code, ROXU_EXIT_INTERRUPTED) << c.waitStep;
        std::vector<std::string> expected = {MODEL_QUERY, "PLAY:ACTION:WALK:0:10000"};
        expected.insert(expected.end(), c.sentBetween.begin(), c.sentBetween.end());
        expected.push_back(STOP_WALK);
        // One walking stop and no sit, though the routine has a "send stop" of its own. The time
        // checked next shows that this stop comes from the interruption: 100 ms of settling and
        // 200 ms of the second step, not its full 5000 ms.
        EXPECT_EQ(robot.Sent(), expected) << c.waitStep;
        EXPECT_EQ(robot.SentAt(STOP_WALK) - robot.SentAt("PLAY:ACTION:WALK:0:10000"), 100u + 200u)
            << c.waitStep;
        EXPECT_EQ(Lines(r.out).back(),
                  "step 2, line 2: " + std::string(c.waitStep) + ": interrupted");
        // An interruption is told by the status and the step's line, not as an error message.
        EXPECT_EQ(r.err, "") << c.waitStep;
        EXPECT_EQ(robot.api.ClosedSockets(), 1) << c.waitStep;
    }
}

TEST(RoxuRun, CtrlCInsideAWhileLoopStopsTheWalkAndEndsWithItsOwnStatus) {
    BusyRobot robot;
    robot.actionMs = 0; // never busy: the loop would go on for ever
    const RoutineFile file("send fwd\nwhile not busy\n  look left\n  sleep 300\nend\nsend sit\n");
    // Enough looks at the flag for several rounds of the loop before the interruption.
    const Result r = RunRoutine(file, {}, 40);
    EXPECT_EQ(r.code, ROXU_EXIT_INTERRUPTED);
    EXPECT_EQ(r.err, "");
    const std::vector<std::string> sent = robot.Sent();
    ASSERT_GE(sent.size(), 8u);
    EXPECT_EQ(std::vector<std::string>(sent.begin(), sent.begin() + 2),
              (std::vector<std::string>{MODEL_QUERY, "PLAY:ACTION:WALK:0:10000"}));
    // Round after round the question and the look, then the walking stop and nothing more.
    EXPECT_EQ(sent.back(), STOP_WALK);
    const std::vector<std::string> rounds(sent.begin() + 2, sent.end() - 1);
    ASSERT_GE(rounds.size(), 4u);
    // Goes in pairs of question and look. If the interruption falls between the two, the last
    // question has no partner and the bound leaves it out.
    for (std::size_t i = 0; i + 1 < rounds.size(); i += 2) {
        EXPECT_EQ(rounds[i], WAIT_QUERY) << i;
        EXPECT_EQ(rounds[i + 1], "PLAY:ACTION:MOVE.HEAD.FAST:60:0") << i;
    }
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "PLAY:ACTION:SIT"), 0);
    // Which step is cut short depends on where in the round the interruption falls, so only the
    // ending is compared: ": interrupted" has 13 characters.
    const std::string last = Lines(r.out).back();
    EXPECT_EQ(last.substr(last.size() - 13), ": interrupted") << r.out;
    EXPECT_EQ(robot.api.ClosedSockets(), 1);
}

TEST(RoxuRun, DryRunPrintsThePlanWithThePosturesAndSendsNothing) {
    BusyRobot robot;
    // Written on Windows, with tabs and a comment; SIT's hold ends in one of two postures,
    // an ANY action plays from there, and the stored program may leave the robot anywhere.
    const RoutineFile file("send sit\r\n"
                           "\tplay  L_CONTACT.M_FRONT.S_HOLD.sit\r\n"
                           "# lights\r\n"
                           "play E_LEDSP.M_ORIGIN.S_NORMAL1\r\n"
                           "send stand run\r\n"
                           "play L_CHGPOS.M_LIE.S_QUICK.standi3\r\n");
    Result r = RunRoutine(file, {"--dry-run", "--from", "stand"});
    EXPECT_EQ(r.code, 0) << r.err;
    // Five steps make six commands because "send stand run" holds two, and 6 times 100 ms gives
    // the 600 ms. The last action is accepted from an unknown posture, since the robot may be in
    // the right one, and its end makes the posture known again.
    EXPECT_EQ(r.out, "step 1, line 1: send sit: STAND -> SIT\n"
                     "step 2, line 2: play L_CONTACT.M_FRONT.S_HOLD.sit: SIT -> SITH1 or SITH2\n"
                     "step 3, line 4: play E_LEDSP.M_ORIGIN.S_NORMAL1: SITH1 or SITH2 -> "
                     "SITH1 or SITH2\n"
                     "step 4, line 5: send stand run: SITH1 or SITH2 -> unknown\n"
                     "step 5, line 6: play L_CHGPOS.M_LIE.S_QUICK.standi3: unknown -> SLEEP\n"
                     "in all: 6 commands, at least 600 ms (the sleeps, and 100 ms after each "
                     "command)\n");
    // Without --from the start is unknown, and the first posture change makes it known.
    r = RunRoutine(file, {"--dry-run"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(Lines(r.out)[0], "step 1, line 1: send sit: unknown -> SIT");
    EXPECT_EQ(Lines(r.out)[1],
              "step 2, line 2: play L_CONTACT.M_FRONT.S_HOLD.sit: SIT -> SITH1 or SITH2");
    // As JSON: the postures by name, null for unknown, and the cost.
    r = RunRoutine(file, {"--dry-run", "--json"});
    EXPECT_EQ(r.code, 0) << r.err;
    const auto lines = Lines(r.out);
    // Five plan events, one for each step, and then the cost. The lines are compared as raw text,
    // so the order of the keys is fixed too.
    ASSERT_EQ(lines.size(), 6u) << r.out;
    EXPECT_EQ(lines[0], R"({"event":"plan","step":1,"line":1,"text":"send sit","played":true,)"
                        R"("before":null,"after":["SIT"]})");
    EXPECT_EQ(lines[1],
              R"({"event":"plan","step":2,"line":2,"text":"play L_CONTACT.M_FRONT.S_HOLD.sit",)"
              R"("played":true,"before":["SIT"],"after":["SITH1","SITH2"]})");
    EXPECT_EQ(lines[5], R"({"event":"cost","known":true,"commands":6,"least_ms":600})");
    EXPECT_TRUE(robot.Sent().empty());
    // Stricter than nothing sent: a dry run does not even start the socket library.
    EXPECT_EQ(robot.api.StartupCalls(), 0);
}

TEST(RoxuRun, EveryExampleRoutineIsCheckedAndPlannedWithoutAWarning) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(ROXU_EXAMPLE_ROUTINES)) {
        if (entry.path().extension() == ".txt")
            files.push_back(entry.path());
    }
    // Without this the loops below would pass if the folder held no routines.
    ASSERT_GE(files.size(), 3u);
    for (const fs::path& file : files) {
        // With its drive on Windows, where a bare /path reads as an option.
        const std::string path = fs::absolute(file).string();
        std::vector<std::vector<std::string>> runs = {{"-a", ADDRESS, "run", "--dry-run", path}};
        // One for a troupe says whose answer counts: it plans for three robots too.
        if (file.filename().string().rfind("troupe-", 0) == 0)
            runs.push_back({"-a", "127.0.58.11,127.0.58.12,127.0.58.13", "run", "--dry-run", path});
        for (const auto& args : runs) {
            const Result r = Roxu(args);
            EXPECT_EQ(r.code, 0) << path << "\n" << r.err;
            // A warning leaves the status at 0, so the status alone would not show one.
            EXPECT_EQ(r.err, "") << path;
            const auto lines = Lines(r.out);
            ASSERT_GE(lines.size(), 2u) << path;
            EXPECT_EQ(lines.back().rfind("in all: ", 0), 0u) << path << "\n" << r.out;
        }
    }
}

TEST(RoxuRun, BadFilesAreRefusedWithTheirLineAndNothingSent) {
    // Several rows lie just past a limit: 3600001 is one more than the longest sleep, and the
    // variable of 55 letters is one longer than the 54 the link takes. Others put a good step
    // first, to show that it is not played when a later line is bad.
    struct Case {
        // A std::string and not a char pointer, because one text has a NUL in the middle and has
        // to reach the file whole.
        std::string text;
        int line;
        const char* why;
    } cases[] = {
        {"send fwd\nplay L_EDSP.M_JOY.S_MOUTHSTOPP\n", 2,
         "no such action; the closest names:\nroxu:   L_EDSP.M_JOY.S_MOUTHSTOP\n"},
        {"send fwd\nsend bark\n", 2, "bark: no such command"},
        {"look sideways\n", 1, "look sideways: no such direction"},
        {"dance\n", 1, "dance: no such step; one of send, look, play, sleep, wait, query"},
        {"wait busy\n", 1, "the only wait is wait idle [TIMEOUT_MS]"},
        {"sleep 1.5\n", 1, "1.5: not a number of milliseconds from 0 to 3600000"},
        {"sleep -1\n", 1, "-1: not a number"},
        {"sleep 3600001\n", 1, "3600001: not a number"},
        {"sleep 99999999999999999999\n", 1, "not a number"},
        {"send fwd\nwait idle soon\n", 2, "soon: not a number"},
        {"sleep\n", 1, "a missing argument: sleep MS"},
        {"send fwd\nplay  # which one?\n", 2, "a missing argument: play ACTION"},
        {"query Batt_Rest Wait\n", 1, "too many arguments: query VARIABLE"},
        {"query " + std::string(55, 'V') + "\n", 1, "the robot link takes at most 54"},
        {"send stand\nplay L_CONTACT.M_FRONT.S_HOLD.sit\n", 2,
         "L_CONTACT.M_FRONT.S_HOLD.sit starts from SIT, not from STAND"},
        {std::string("send fwd\n# x\nsend stop") + '\0' +
             "\x7F"
             "ELF",
         3, "a NUL byte: not a text file"},
        {"send fwd\x1b[2J\n", 1, "a control character (0x1B)"},
        {"# caf\xE9 au lait\n", 1, "bytes that are not UTF-8"},
        {"# cut short \xE2\x82", 1, "bytes that are not UTF-8"},
    };
    // And the ones that are too big: a million lines, one line of more than a megabyte.
    std::string million;
    for (int i = 0; i < 1000000; ++i)
        million += "sleep 1\n";
    std::vector<Case> all(std::begin(cases), std::end(cases));
    // At 8 bytes a line, 10000 lines are just 80000 bytes, so the limit on lines is met long
    // before the one on bytes, and the first line too many is the one named.
    all.push_back({million, 10001, "more than 10000 lines: not a routine"});
    all.push_back({"send fwd\n#" + std::string(1 << 20, 'x') + "\n", 2,
                   "more than 1048576 bytes: not a routine"});
    for (const Case& c : all) {
        BusyRobot robot;
        const RoutineFile file(c.text);
        const Result r = RunRoutine(file);
        // Keeps a failure message short; one of the texts is eight million bytes long.
        const std::string head = c.text.substr(0, 40);
        EXPECT_EQ(r.code, 2) << head;
        // Not even the good first line is reported: the whole file is checked before any step is
        // played.
        EXPECT_EQ(r.out, "") << head;
        EXPECT_EQ(r.err.rfind("roxu: " + file.Path() + ":" + std::to_string(c.line) + ": ", 0), 0u)
            << head << "\n"
            << r.err;
        EXPECT_NE(r.err.find(c.why), std::string::npos) << head << "\n" << r.err;
        EXPECT_EQ(robot.api.StartupCalls(), 0) << head;
    }

    // No file, a folder, and a posture the catalogue does not know.
    BusyRobot robot;
    const RoutineFile good("send fwd\n");
    const std::string folder = fs::temp_directory_path().string();
    // These have no line to name, so the message starts with the path or the posture itself. The
    // folder is the system's temporary one because it exists on any platform, but cannot be read
    // as a file.
    for (const auto& [args, why] : std::vector<std::pair<std::vector<std::string>, std::string>>{
             {{"run", good.Path() + ".gone"}, good.Path() + ".gone: cannot be read"},
             {{"run", folder}, folder + ": cannot be read"},
             {{"run", good.Path(), "--from", "PERCH"}, "PERCH: no such posture"},
         }) {
        std::vector<std::string> full = {"-a", ADDRESS};
        full.insert(full.end(), args.begin(), args.end());
        const Result r = Roxu(full);
        EXPECT_EQ(r.code, 2) << why;
        EXPECT_EQ(r.err.rfind("roxu: " + why, 0), 0u) << r.err;
    }
    EXPECT_EQ(robot.api.StartupCalls(), 0);
}
