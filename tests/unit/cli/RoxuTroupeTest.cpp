// roxu with several robots, in-process against scripted robots on a virtual clock: where the
// robots come from, what each command does with all of them, and how a run ends early.
#include "tests/support/RoxuInProcess.h"
#include "tests/support/ScratchFile.h"
#include "tests/support/ScriptedTroupe.h"
#include "tests/support/TextLines.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

using testing_support::Lines;
using testing_support::RunRoxuInProcess;
using testing_support::ScratchFile;
using testing_support::ScriptedTroupe;
using World = testing_support::RoxuWorld;

namespace {

// What fwd, sit and stop become on the link. STOP_WALK is also what roxu sends by itself when a
// run is cut short, so it can turn up without a stop in the arguments.
constexpr const char* WALK = "PLAY:ACTION:WALK:0:10000";
constexpr const char* SIT = "PLAY:ACTION:SIT";
constexpr const char* STOP_WALK = "PLAY:ACTION:STOP_WALK";
const std::vector<std::string> ROBOTS = {"127.0.23.11", "127.0.23.12", "127.0.23.13"};
// The same addresses as ROBOTS in the same order. Tests pass this list and then check output lines
// by their index in ROBOTS, so the two must be changed together.
const std::string ALL = "127.0.23.11,127.0.23.12,127.0.23.13";

// Gives all three robots the same readings, so their status lines differ only in the label. Wait
// is not set, and the tests still expect busy=no. A test changes single robots after this call.
void AllListen(ScriptedTroupe& robots) {
    for (const std::string& a : ROBOTS)
        robots.At(a).values = {{"Batt_Rest", 80},
                               {"Pink_Ball", 0},
                               {"ROXUNE", 0},
                               {"Distance", 500},
                               {"Distance_Cliff", 60}};
}

// Looks at everything a robot received and not only at commands, so a model check alone is enough
// to make it false.
bool NothingReached(const ScriptedTroupe& robots) {
    for (const std::string& a : ROBOTS) {
        if (!robots.ReceivedBy(a).empty())
            return false;
    }
    return true;
}

} // namespace

// Labels are what shows the order: each row names them as they must appear, and every robot's line
// has to stand at its own place.
TEST(RoxuTroupe, TheRobotsComeFromEachAOrAListOrATroupeFileInTheOrderGiven) {
    ScriptedTroupe robots;
    AllListen(robots);
    // The file lists the second robot first, to show that its order is kept. It also holds a
    // comment line, a comment after an address and an empty line, and the last name has spaces in
    // it. A robot without a name goes by its address.
    const ScratchFile troupe("# the class\n127.0.23.12 rex\n127.0.23.11   # no name\n\n"
                             "127.0.23.13 bella the small\n");
    // An empty labels list does not mean no output: it stands for a single robot, whose line is
    // printed without a label.
    struct Row {
        std::vector<std::string> args;
        std::optional<std::string> variable;
        std::vector<std::string> labels;
    };
    const Row rows[] = {
        {{"-a", ROBOTS[0], "-a", ROBOTS[1], "-a", ROBOTS[2]}, {}, ROBOTS},
        {{"-a", ALL}, {}, ROBOTS},
        {{"-a", "127.0.23.13,127.0.23.11", "-a", ROBOTS[1]}, {}, {ROBOTS[2], ROBOTS[0], ROBOTS[1]}},
        {{}, ALL, ROBOTS},
        {{"-a", ROBOTS[1]}, ALL, {}}, // -a wins over the variable: one robot, unlabelled
        {{"--troupe", troupe.Path()}, ALL, {"rex", ROBOTS[0], "bella the small"}},
    };
    for (const Row& row : rows) {
        std::vector<std::string> args = row.args;
        args.push_back("status");
        World world;
        world.addressVariable = row.variable;
        const auto r = RunRoxuInProcess(args, world);
        EXPECT_EQ(r.code, 0) << r.err;
        const std::vector<std::string> lines = Lines(r.out);
        // The floor of 1 covers the unlabelled row, which still prints one line. The assertion
        // stops the test before any missing line is indexed.
        ASSERT_EQ(lines.size(), std::max<std::size_t>(1, row.labels.size())) << r.out;
        for (std::size_t i = 0; i < row.labels.size(); ++i)
            EXPECT_EQ(lines[i], row.labels[i] + ": battery=80% busy=no ball=no bone=no "
                                                "distance=500mm cliff=60mm");
        if (row.labels.empty()) {
            EXPECT_EQ(lines[0].rfind("battery=80%", 0), 0u) << lines[0];
        }
    }
}

// These are usage mistakes, so each ends with 2. Some show only when the list is taken as a whole,
// such as a repeated address, so all robots must be known before the first one is contacted.
TEST(RoxuTroupe, ARobotTwiceAMixOfSourcesOrAOneRobotCommandAreRefusedBeforeAnySend) {
    ScriptedTroupe robots;
    AllListen(robots);
    // The repeated address has a different name the second time and is still refused: a robot is
    // told apart by its address and not by its label.
    const ScratchFile twice("127.0.23.11 rex\n127.0.23.12\n127.0.23.11 again\n");
    // The bad address is on the second line, and the expected message carries that number after
    // the path.
    const ScratchFile bad("127.0.23.11\n127.0.23.1234 rex\n");
    const ScratchFile routine("send sit\n");
    const std::pair<std::vector<std::string>, std::string> rows[] = {
        {{"-a", ROBOTS[0], "-a", ROBOTS[0], "status"},
         "roxu: 127.0.23.11: the same robot given twice"},
        {{"-a", "127.0.23.11,127.0.23.12,127.0.23.11", "send", "sit"},
         "roxu: 127.0.23.11: the same robot given twice"},
        {{"--troupe", twice.Path(), "run", routine.Path()},
         "roxu: 127.0.23.11: the same robot given twice"},
        {{"--troupe", bad.Path(), "status"},
         "roxu: " + bad.Path() + ":2: 127.0.23.1234: not an address of the form A.B.C.D"},
        {{"-a", "127.0.23.11,", "status"}, "roxu: -a 127.0.23.11,: an empty address in the list"},
        {{"-a", ROBOTS[0], "--troupe", twice.Path(), "status"},
         "roxu: -a and --troupe: give the robots one way or the other"},
        {{"-a", ALL, "query", "Batt_Rest"}, "roxu: query takes one robot, not 3"},
        {{"-a", ALL, "raw", "SIT"}, "roxu: raw takes one robot, not 3"},
    };
    for (const auto& [args, message] : rows) {
        const auto r = RunRoxuInProcess(args);
        EXPECT_EQ(r.code, 2) << message;
        // Only the first line is compared, so further lines of help after the message are allowed.
        EXPECT_EQ(Lines(r.err).front(), message);
    }
    // The variable gets its own run because the rows above hold arguments only. The rule against
    // repeats applies to it just the same.
    World world;
    world.addressVariable = "127.0.23.11,127.0.23.11";
    const auto r = RunRoxuInProcess({"status"}, world);
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.err, "roxu: 127.0.23.11: the same robot given twice\n");
    // One check at the end is enough: the troupe lives through all the runs above, so anything
    // sent by any of them would still be in its record.
    EXPECT_TRUE(NothingReached(robots));
}

// The status tells how far it went: 3 when some robot failed but another was opened, and 1 when
// none could be opened. Either way each robot keeps its line, in the order given.
TEST(RoxuTroupe, StatusGivesEveryRobotItsLineAndSaysWhoDidNotAnswer) {
    ScriptedTroupe robots;
    AllListen(robots);
    robots.At(ROBOTS[1]).silent = true;
    const auto text = RunRoxuInProcess({"-a", ALL, "status"});
    EXPECT_EQ(text.code, 3);
    const std::vector<std::string> lines = Lines(text.out);
    ASSERT_EQ(lines.size(), 3u) << text.out;
    EXPECT_EQ(lines[0].rfind("127.0.23.11: battery=80%", 0), 0u);
    EXPECT_EQ(lines[1], "127.0.23.12: not opened: connected, but no answer to the model "
                        "question (another program may be using the robot)");
    EXPECT_EQ(lines[2].rfind("127.0.23.13: battery=80%", 0), 0u);

    const auto json = RunRoxuInProcess({"-a", ALL, "status", "--json"});
    EXPECT_EQ(json.code, 3);
    // For several robots the result is one array in the order given. A robot that failed stays in
    // it with null readings and the reason in "error", which is null for those that answered.
    const auto list = nlohmann::json::parse(json.out);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0]["address"], "127.0.23.11");
    EXPECT_EQ(list[0]["battery"], 80);
    EXPECT_TRUE(list[0]["error"].is_null());
    EXPECT_EQ(list[1]["label"], "127.0.23.12");
    EXPECT_TRUE(list[1]["battery"].is_null());
    EXPECT_EQ(list[1]["error"], "not opened: connected, but no answer to the model question "
                                "(another program may be using the robot)");

    // A robot that opens but then answers nothing has a line that says so.
    robots.At(ROBOTS[1]).silent = false;
    // Passes the model check and then falls quiet, so it counts as opened. Its line must say "no
    // answer" and not "not opened".
    robots.At(ROBOTS[1]).silentAfterCheck = true;
    const auto quiet = RunRoxuInProcess({"-a", ALL, "status"});
    EXPECT_EQ(quiet.code, 3);
    EXPECT_EQ(Lines(quiet.out)[1], "127.0.23.12: no answer");

    for (const std::string& a : ROBOTS)
        robots.At(a).listens = false;
    const auto none = RunRoxuInProcess({"-a", ALL, "status"});
    EXPECT_EQ(none.code, 1);
    EXPECT_EQ(Lines(none.out)[2], "127.0.23.13: not opened: connection refused (is the robot on?)");
    EXPECT_EQ(none.err, "roxu: no robot could be opened\n");
}

TEST(RoxuTroupe, WatchRepeatsEveryRobotsLineUntilInterrupted) {
    ScriptedTroupe robots;
    AllListen(robots);
    World world;
    world.interruptAfterChecks = 25; // well into the third wait of 1 s
    const auto r = RunRoxuInProcess({"-a", ALL, "status", "--watch", "1"}, world);
    EXPECT_EQ(r.code, 0) << r.err;
    const std::vector<std::string> lines = Lines(r.out);
    // Three rounds of three lines and two blank lines make 11. The blanks are at 3 and 7, so index
    // 10 is the last robot's line in the third round.
    ASSERT_EQ(lines.size(), 3u * 3 + 2) << r.out; // three rounds with a blank line between
    EXPECT_EQ(lines[3], "");
    EXPECT_EQ(lines[10].rfind("127.0.23.13: ", 0), 0u);
    for (const std::string& a : ROBOTS)
        EXPECT_EQ(robots.CountTo(a, "PRINT:%d:Batt_Rest"), 3) << a;
}

// The wrong model is on the last robot given, so the first two have already passed when it is
// found. Even so they must get no command: all are checked before the first send.
TEST(RoxuTroupe, ARobotOfAnotherModelStopsEverySendBeforeItStarts) {
    ScriptedTroupe robots;
    AllListen(robots);
    robots.At(ROBOTS[2]).model = 3;
    const ScratchFile routine("send fwd\nsleep 100\nsend stop\n");
    // The first row names its type so that the list's element type is known; the others convert to
    // it. Index 2 is the subcommand in each row, which labels a failure.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"-a", ALL, "send", "fwd"},
                                                 {"-a", ALL, "play", "L_EDSP.M_JOY.S_MOUTHSTOP"},
                                                 {"-a", ALL, "run", routine.Path()}}) {
        const auto r = RunRoxuInProcess(args);
        EXPECT_EQ(r.code, 1) << args[2];
        const std::vector<std::string> err = Lines(r.err);
        // The two last lines are read by counting back from the end, so there must be at least
        // two. Other lines may come before them.
        ASSERT_GE(err.size(), 2u);
        EXPECT_EQ(err[err.size() - 2], "roxu: 127.0.23.13: answered model 3, not a VMB-7");
        EXPECT_EQ(err.back(), "roxu: nothing was sent to any robot: every one must pass its "
                              "model check first");
    }
    for (const std::string& a : ROBOTS)
        EXPECT_TRUE(robots.CommandsTo(a).empty()) << a; // nothing but the model checks
}

TEST(RoxuTroupe, SendsGoToAllTogetherAndAFailedOneStopsTheOthersWalk) {
    ScriptedTroupe robots;
    AllListen(robots);
    const auto ok = RunRoxuInProcess({"-a", ALL, "send", "fwd", "stop", "--pause", "300"});
    EXPECT_EQ(ok.code, 0) << ok.err;
    for (const std::string& a : ROBOTS) {
        // The record begins with the model check, so the two commands are taken from its end.
        // Between them lie the 100 ms of the first command and the 300 ms of --pause.
        const auto got = robots.ReceivedBy(a);
        ASSERT_GE(got.size(), 2u);
        EXPECT_EQ(got[got.size() - 2].text, WALK);
        EXPECT_EQ(got.back().text, STOP_WALK);
        EXPECT_EQ(got.back().atMs - got[got.size() - 2].atMs, 100u + 300u) << a;
    }

    // A second troupe gives empty records, so the first run's commands do not mix with those of
    // the failed one.
    ScriptedTroupe again;
    AllListen(again);
    // The first robot takes the walk and is then lost, so sit fails on it. The others get sit in
    // the same round and then STOP_WALK, which keeps them from walking on after the run has ended.
    again.At(ROBOTS[0]).resetAfterCommands = 1; // gone after the walk
    const auto failed = RunRoxuInProcess({"-a", ALL, "send", "fwd", "sit"});
    EXPECT_EQ(failed.code, 3);
    EXPECT_EQ(Lines(failed.err).back(),
              "roxu: the send failed on 127.0.23.11; the walking stop to the others");
    EXPECT_EQ(again.CommandsTo(ROBOTS[0]), std::vector<std::string>{WALK});
    for (const std::string& a : {ROBOTS[1], ROBOTS[2]})
        EXPECT_EQ(again.CommandsTo(a), (std::vector<std::string>{WALK, SIT, STOP_WALK})) << a;
}

// A run that is interrupted has not finished its routine, so it ends with 130, the shell's usual
// 128 + 2 for an interrupt, and not with the 0 that a watch gives.
TEST(RoxuTroupe, RunEndsOnCtrlCWithEveryWalkStoppedAndItsOwnStatus) {
    ScriptedTroupe robots;
    AllListen(robots);
    const ScratchFile routine("send fwd\nsleep 60000\nsend sit\n");
    World world;
    // The interrupt falls in the 60 s sleep, while the robots are walking. The sit after it must
    // not be sent, but the walking stop must.
    world.interruptAfterChecks = 10;
    const auto r = RunRoxuInProcess({"-a", ALL, "run", routine.Path()}, world);
    EXPECT_EQ(r.code, 130);
    EXPECT_EQ(Lines(r.out).back(), "step 2, line 2: sleep 60000: interrupted");
    for (const std::string& a : ROBOTS)
        EXPECT_EQ(robots.CommandsTo(a), (std::vector<std::string>{WALK, STOP_WALK})) << a;
}

// A robot switched off and on again while watched: the sample that finds the connection closed
// says so, the link is opened again every 2 s (the first try turned down) and the samples go
// on; each JSON sample has its time. With --once-lost the watch ends there instead.
TEST(RoxuWatch, GoesOnThroughAClosedConnectionOpeningItAgain) {
    const std::string robot = ROBOTS[0];
    for (const bool onceLost : {false, true}) {
        ScriptedTroupe robots;
        AllListen(robots);
        robots.At(robot).closeAfterQueries = 1 + 6; // the model check and one sample
        // The first attempt to open the link again is refused, so the watch has to keep trying and
        // not give up after one failure.
        robots.At(robot).refuseAfterClose = 1;
        World world;
        world.interruptAfterChecks = 100; // about nine seconds of waits
        std::vector<std::string> args = {"-a", robot, "status", "--watch", "1", "--json"};
        if (onceLost)
            args.push_back("--once-lost");
        const auto r = RunRoxuInProcess(args, world);
        const std::vector<std::string> lines = Lines(r.out);
        // Every stdout line must parse as JSON, so the news of the lost and regained link has to
        // go to stderr, where it is checked below.
        ASSERT_GE(lines.size(), 2u) << r.out;
        std::vector<nlohmann::json> samples;
        for (const std::string& line : lines)
            samples.push_back(nlohmann::json::parse(line));
        EXPECT_EQ(samples[0]["battery"], 80);
        EXPECT_TRUE(samples[1]["battery"].is_null());
        if (onceLost) {
            EXPECT_EQ(r.code, 3);
            EXPECT_EQ(lines.size(), 2u);
            EXPECT_EQ(r.err, "roxu: the robot closed the connection\n");
            // Only the check made at the start: with --once-lost the link is not opened a second
            // time.
            EXPECT_EQ(robots.CountTo(robot, "PRINT:%d:RoxuType"), 1);
            continue;
        }
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.err, "roxu: " + robot +
                             ": the robot closed the connection; opening it again every 2 s\n"
                             "roxu: " +
                             robot + ": connected again\n");
        // The check that was turned down asked nothing; the one after it is the second.
        EXPECT_EQ(robots.CountTo(robot, "PRINT:%d:RoxuType"), 2);
        EXPECT_EQ(samples.back()["battery"], 80);
        // Starts empty, which sorts before any time, so the first sample passes. The times have a
        // fixed width with the largest unit first, so comparing them as text compares them in
        // time; two samples with the same time would fail.
        std::string before;
        for (const nlohmann::json& sample : samples) {
            const std::string time = sample["time"];
            ASSERT_EQ(time.size(), 24u) << time;
            EXPECT_EQ(time.substr(0, 11), "2025-12-19T");
            EXPECT_EQ(time.back(), 'Z');
            EXPECT_GT(time, before);
            before = time;
        }
    }
}
