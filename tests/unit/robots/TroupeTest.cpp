// Several robots at once on a virtual clock: the troupe lists, the links opened side by side,
// and a routine that every robot plays in step.
#include "robots/Troupe.h"
#include "link/AddressText.h"
#include "platform/Winsock.h"
#include "robots/Routine.h"
#include "robots/TroupeList.h"
#include "robots/TroupeRoutineRobot.h"
#include "tests/support/ScriptedTroupe.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

using testing_support::ScriptedTroupe;

namespace {

// The first three are the commands that the words stop, fwd and sit of a send step put on the
// link, so a test can compare a robot's whole command list with the routine it played.
constexpr const char* STOP_WALK = "PLAY:ACTION:STOP_WALK";
constexpr const char* WALK = "PLAY:ACTION:WALK:0:10000";
constexpr const char* SIT = "PLAY:ACTION:SIT";
// The %d stands in the text as it is: no test here formats a number into it, and CountTo is given
// the query with the %d still there.
constexpr const char* MODEL_QUERY = "PRINT:%d:RoxuType";
constexpr const char* WAIT_QUERY = "PRINT:%d:Wait";
// The order matters: index 0, 1 or 2 here is the index the tests pass to Opened, OpenError and
// OpenResult, and messages about several robots name them in this order.
const std::vector<std::string> ROBOTS = {"127.0.23.1", "127.0.23.2", "127.0.23.3"};

// Each address goes through the list reader in a call of its own, and the calls add to one vector,
// so the member at index i belongs to addresses[i]. A refused address fails the test but does not
// end the loop.
std::vector<TroupeMember> Members(const std::vector<std::string>& addresses) {
    std::vector<TroupeMember> members;
    std::string error;
    for (const std::string& a : addresses)
        EXPECT_TRUE(AddAddressList(a, "-a " + a, members, error)) << error;
    return members;
}

std::vector<std::string> Addresses(const std::vector<TroupeMember>& members) {
    std::vector<std::string> texts;
    for (const TroupeMember& m : members)
        texts.push_back(AddressText(m.address) + (m.name.empty() ? "" : " " + m.name));
    return texts;
}

} // namespace

// --- the lists ---------------------------------------------------------------------------

TEST(TroupeList, AddressListsAreReadStrictlyAndSayWhichItemIsWrong) {
    // There is no flag for success: an empty robots list is what marks a row as refused, and only
    // then is error compared.
    struct Row {
        std::string text;
        std::vector<std::string> robots; // empty: refused
        std::string error;
    };
    const Row rows[] = {
        {"10.0.1.5", {"10.0.1.5"}, ""},
        {"10.0.1.5,10.0.1.6,10.0.1.7", {"10.0.1.5", "10.0.1.6", "10.0.1.7"}, ""},
        {"10.0.1.5,", {}, "-a X: an empty address in the list"},
        {",10.0.1.5", {}, "-a X: an empty address in the list"},
        {"10.0.1.5,,10.0.1.6", {}, "-a X: an empty address in the list"},
        {"10.0.1.5, 10.0.1.6", {}, "-a X:  10.0.1.6: not an address of the form A.B.C.D"},
        {"10.0.1.5;10.0.1.6", {}, "-a X: not an address of the form A.B.C.D"},
        {"10.0.1.5,10.0.1.256", {}, "-a X: 10.0.1.256: not an address of the form A.B.C.D"},
        {"", {}, "-a X: not an address of the form A.B.C.D"},
    };
    for (const Row& row : rows) {
        // A new list for each row, because the reader adds to what it is given and robots of an
        // earlier row would show up in the comparison.
        std::vector<TroupeMember> members;
        std::string error;
        const bool ok = AddAddressList(row.text, "-a X", members, error);
        EXPECT_EQ(ok, !row.robots.empty()) << row.text;
        if (ok)
            EXPECT_EQ(Addresses(members), row.robots) << row.text;
        else
            EXPECT_EQ(error, row.error) << row.text;
    }
}

// Follows a name from the lookup to the member's address, and checks on each row both what the
// user is told (named) and what the resolver was asked (asked).
TEST(TroupeList, HostNamesStandForTheAddressTheLookupGivesThem) {
    // A resolver of two names; every name it was asked is kept, so that a text that is no
    // host name is seen never to reach it.
    std::vector<std::string> asked;
    const HostLookup lookUp = [&asked](const std::string& name) -> std::optional<IpAddress4> {
        // Recorded before the name is judged, so a lookup that finds nothing leaves its trace too,
        // as the robot.lan rows expect.
        asked.push_back(name);
        if (name == "localhost")
            return IpAddress4{{127, 0, 0, 1}};
        if (name == "rex.lan")
            return IpAddress4{{10, 0, 1, 5}};
        return std::nullopt;
    };
    // In named stands one "name is address" text for each name resolved; a plain address adds none
    // and is not looked up. The row with 64 letters goes one over the 63 that DNS allows in a
    // label, so it is refused without a question to the resolver.
    const struct Row {
        std::string text;
        std::vector<std::string> robots; // empty: refused with error
        std::string error;
        std::vector<std::string> named;
        std::vector<std::string> asked;
    } rows[] = {
        {"localhost", {"127.0.0.1"}, "", {"localhost is 127.0.0.1"}, {"localhost"}},
        {"rex.lan,10.0.1.6", {"10.0.1.5", "10.0.1.6"}, "", {"rex.lan is 10.0.1.5"}, {"rex.lan"}},
        {"10.0.1.6", {"10.0.1.6"}, "", {}, {}},
        {"robot.lan", {}, "-a X: no IPv4 address for that name", {}, {"robot.lan"}},
        {"10.0.1.6,robot.lan",
         {},
         "-a X: robot.lan: no IPv4 address for that name",
         {},
         {"robot.lan"}},
        // Numbers are addresses or nothing: never a name to look up.
        {"1.2.3", {}, "-a X: not an address of the form A.B.C.D", {}, {}},
        {"1.2.3.4.5", {}, "-a X: not an address of the form A.B.C.D", {}, {}},
        {"10.0.1.256", {}, "-a X: not an address of the form A.B.C.D", {}, {}},
        {"-rex", {}, "-a X: not an address of the form A.B.C.D", {}, {}},
        {"rex..lan", {}, "-a X: not an address of the form A.B.C.D", {}, {}},
        {"rex_1", {}, "-a X: not an address of the form A.B.C.D", {}, {}},
        {"rex lan", {}, "-a X: not an address of the form A.B.C.D", {}, {}},
        {std::string(64, 'a') + ".lan", {}, "-a X: not an address of the form A.B.C.D", {}, {}},
    };
    for (const Row& row : rows) {
        // The resolver holds a reference to this one vector through all rows; without the
        // clearing, a row would also see the names asked by the rows before it.
        asked.clear();
        std::vector<TroupeMember> members;
        std::vector<std::string> named;
        std::string error;
        const bool ok = AddAddressList(row.text, "-a X", members, error, lookUp, &named);
        EXPECT_EQ(ok, !row.robots.empty()) << row.text;
        if (ok)
            EXPECT_EQ(Addresses(members), row.robots) << row.text;
        else
            EXPECT_EQ(error, row.error) << row.text;
        // These two are checked on refused rows as well: a refusal must leave no "name is address"
        // text behind, and a malformed name must not have reached the resolver.
        EXPECT_EQ(named, row.named) << row.text;
        EXPECT_EQ(asked, row.asked) << row.text;
    }
    // Without a lookup, as in troupe files, a name is refused as before.
    std::vector<TroupeMember> members;
    std::string error;
    EXPECT_FALSE(AddAddressList("localhost", "-a X", members, error));
    EXPECT_EQ(error, "-a X: not an address of the form A.B.C.D");
}

// The rows of the file cover a tab between address and name, blanks inside a name (kept) and
// around it (dropped), a carriage return, a # directly after the address, and a last line without
// its newline.
TEST(TroupeList, TroupeFileTakesCommentsBlankLinesAndNames) {
    std::vector<TroupeMember> members;
    std::string error;
    ASSERT_TRUE(ParseTroupeText("# the dance class\n"
                                "127.0.23.1 rex\n"
                                "\n"
                                "   127.0.23.2\t  Bella the second  # front row\r\n"
                                "127.0.23.3#no name\n"
                                "127.0.23.4",
                                "class.troupe", members, error))
        << error;
    EXPECT_EQ(Addresses(members),
              (std::vector<std::string>{"127.0.23.1 rex", "127.0.23.2 Bella the second",
                                        "127.0.23.3", "127.0.23.4"}));
    // A label is the name where there is one, otherwise the address; messages about robots are
    // built from it.
    EXPECT_EQ(members[0].Label(), "rex");
    EXPECT_EQ(members[2].Label(), "127.0.23.3");
}

TEST(TroupeList, BadTroupeFilesAreRefusedWithTheirLine) {
    const std::pair<std::string, std::string> rows[] = {
        {"127.0.23.1\nrex 127.0.23.2\n", "t:2: rex: not an address of the form A.B.C.D"},
        {"127.0.23.1\n127.0.23.02\n", "t:2: 127.0.23.02: not an address of the form A.B.C.D"},
        {"127.0.23.1 r\x01x\n", "t:1: a control character in the robot's name"},
        {std::string("127.0.23.1\n\0\n", 13), "t:2: a NUL byte: not a text file"},
        {"# nobody\n\n", "t: no robot's address in it"},
        {"", "t: no robot's address in it"},
    };
    for (const auto& [text, expected] : rows) {
        std::vector<TroupeMember> members;
        std::string error;
        EXPECT_FALSE(ParseTroupeText(text, "t", members, error)) << text;
        EXPECT_EQ(error, expected);
        EXPECT_TRUE(members.empty());
    }
}

// The readers do not look for duplicates themselves: they accept the additions below, and
// CheckTroupe, run on the finished list, refuses them.
TEST(TroupeList, ARobotGivenTwiceOrTwoOfOneNameAreRefused) {
    std::vector<TroupeMember> members;
    std::string error;
    ASSERT_TRUE(ParseTroupeText("127.0.23.1 rex\n127.0.23.2 bo\n", "t", members, error));
    EXPECT_TRUE(CheckTroupe(members, error)) << error;

    // A copy, so that the robots added here do not get into the list that the check for equal
    // names starts from.
    std::vector<TroupeMember> twice = members;
    ASSERT_TRUE(AddAddressList("127.0.23.3,127.0.23.1", "-a", twice, error));
    EXPECT_FALSE(CheckTroupe(twice, error));
    EXPECT_EQ(error, "127.0.23.1: the same robot given twice");

    std::vector<TroupeMember> sameName = members;
    ASSERT_TRUE(ParseTroupeText("127.0.23.9 rex\n", "t", sameName, error));
    EXPECT_FALSE(CheckTroupe(sameName, error));
    EXPECT_EQ(error, "rex: two robots of the same name (127.0.23.1 and 127.0.23.9)");

    std::vector<TroupeMember> many;
    for (std::size_t i = 0; i <= TROUPE_MAX_ROBOTS; ++i)
        many.push_back(
            {{{10, 1, static_cast<std::uint8_t>(i / 256), static_cast<std::uint8_t>(i)}}, ""});
    EXPECT_FALSE(CheckTroupe(many, error));
    many.pop_back();
    // Exactly the limit is accepted. It also shows that robots without a name do not count as two
    // of the same name.
    EXPECT_TRUE(CheckTroupe(many, error)) << error;
}

// --- opening -----------------------------------------------------------------------------

TEST(Troupe, OpeningTakesAsLongAsTheSlowestRobotNotTheSum) {
    ScriptedTroupe robots;
    robots.At(ROBOTS[0]);                     // answers the first check: 500 ms
    robots.At(ROBOTS[1]).answerModelFrom = 3; // 2 x (500 + 3240) + 500 = 7980 ms
    robots.At(ROBOTS[2]).silent = true;       // 5 x (500 + 3240) = 18700 ms
    Troupe troupe(Members(ROBOTS));
    // The clock is read before and after, so the check rests on the difference and not on where
    // the virtual clock stood.
    const std::uint64_t start = plat::WaitedMs();
    troupe.OpenAll();
    // One after another, the three would take 500 + 7980 + 18700 = 27180 ms. Side by side, only
    // the silent robot's five tries count. The clock is virtual, so the time can be compared
    // exactly.
    EXPECT_EQ(plat::WaitedMs() - start, 18700u);
    EXPECT_TRUE(troupe.Opened(0));
    EXPECT_TRUE(troupe.Opened(1));
    EXPECT_FALSE(troupe.Opened(2));
    EXPECT_EQ(troupe.NotOpened(), std::vector<std::size_t>{2});
    EXPECT_EQ(troupe.OpenResult(2).failure, OpenFailure::NoModelAnswer);
    // The numbers of queries bear out the times above: two unanswered and one answered for the
    // second robot, five unanswered for the third.
    EXPECT_EQ(robots.CountTo(ROBOTS[1], MODEL_QUERY), 3);
    EXPECT_EQ(robots.CountTo(ROBOTS[2], MODEL_QUERY), 5);
    troupe.CloseAll();
}

// One robot refuses the connection, one answers with the wrong model and one opens. Each index
// must keep its own text, and the text stays empty for the robot that opened.
TEST(Troupe, EachRobotThatFailsToOpenKeepsItsOwnReason) {
    ScriptedTroupe robots;
    robots.At(ROBOTS[0]).listens = false;
    robots.At(ROBOTS[1]).model = 3;
    robots.At(ROBOTS[2]);
    Troupe troupe(Members(ROBOTS));
    troupe.OpenAll();
    EXPECT_EQ(troupe.OpenError(0), "connection refused (is the robot on?)");
    EXPECT_EQ(troupe.OpenError(1), "answered model 3, not a VMB-7");
    EXPECT_EQ(troupe.OpenError(2), "");
    EXPECT_EQ(troupe.NotOpened(), (std::vector<std::size_t>{0, 1}));
    EXPECT_EQ(troupe.Labels(troupe.NotOpened()), "127.0.23.1, 127.0.23.2");
    troupe.CloseAll();
}

// --- a routine in step -------------------------------------------------------------------

namespace {

// Opens the three robots and plays one routine on them. Play closes the links at its end, so a
// Stage serves for one routine only. Faults that would spoil the opening, such as silence, have to
// be set after the Stage is built; settings made before it are in force during the opening.
struct Stage {
    explicit Stage(ScriptedTroupe& robots) : troupe(Members(ROBOTS)) {
        for (const std::string& a : ROBOTS)
            robots.At(a); // every robot listens, if the test has not said otherwise
        troupe.OpenAll();
        EXPECT_TRUE(troupe.NotOpened().empty());
    }
    // Parses the text, plays it on all robots and keeps the printed lines. The caller reads the
    // outcome from the returned end, from why, and from lines and start.
    RoutineEnd Play(const std::string& text, std::string& why) {
        std::vector<RoutineStep> steps;
        std::string error;
        EXPECT_TRUE(ParseRoutine(text, "dance", -1, steps, error)) << error;
        // Both callbacks reach back into this Stage; the robot lives only as long as this call, so
        // the reference cannot outlast it. The first is asked whether to stop, the second takes
        // each printed line and returns true to go on.
        TroupeRoutineRobot robot(
            troupe, [this] { return stopAtMs > 0 && plat::WaitedMs() >= stopAtMs; },
            [this](const std::string& line) {
                lines.push_back(line);
                return true;
            });
        // Taken after the links are open, so times measured from start leave out what the opening
        // cost.
        start = plat::WaitedMs();
        const RoutineEnd end = PlayRoutine(steps, "dance", robot, why, output);
        // The walking stop goes out only after a failure or an interrupt, and before CloseAll, as
        // it needs the open links. After a routine that ends normally nothing is added, so the
        // command lists in those tests hold the routine's own commands alone.
        if (end != RoutineEnd::Done)
            robot.StopWalking();
        troupe.CloseAll();
        return end;
    }
    Troupe troupe;
    std::vector<std::string> lines;
    std::uint64_t start = 0;
    // A moment on the virtual clock, not a time since start; 0 means that nothing interrupts.
    std::uint64_t stopAtMs = 0;
    // As it stands it gives one result line per step, without trace; braces set trace first, then
    // JSON.
    RoutineOutput output;
};

} // namespace

TEST(TroupeRoutine, EveryStepReachesEveryRobotAtTheSameMomentAndSleepIsShared) {
    ScriptedTroupe robots;
    for (const std::string& a : ROBOTS)
        robots.At(a).values["Batt_Rest"] = 80;
    // A variable missing from a robot's values is a question it leaves unanswered, while it still
    // takes commands as before.
    robots.At(ROBOTS[1]).values.erase("Batt_Rest"); // this one keeps quiet about it
    Stage stage(robots);
    std::string why;
    ASSERT_EQ(stage.Play("send fwd\nsleep 1000\nsend stop sit\nquery Batt_Rest\n", why),
              RoutineEnd::Done)
        << why;
    const std::vector<std::string> expected = {WALK, STOP_WALK, SIT};
    std::vector<std::uint64_t> firstTimes;
    for (const std::string& a : ROBOTS) {
        EXPECT_EQ(robots.CommandsTo(a), expected) << a;
        std::vector<std::uint64_t> times;
        for (const auto& r : robots.ReceivedBy(a)) {
            // Leaves out the queries: the model checks of the opening were received before start,
            // and the battery question is not a command. The walk goes out at 0, the stop after
            // 100 ms of pause and 1000 ms of sleep, the sit 100 ms later.
            if (r.text.rfind("PRINT", 0) != 0)
                times.push_back(r.atMs - stage.start);
        }
        // One pause of 100 ms after each command, for all robots together; one sleep.
        EXPECT_EQ(times, (std::vector<std::uint64_t>{0, 1100, 1200})) << a;
    }
    EXPECT_EQ(stage.lines.back(), "step 4, line 4: query Batt_Rest: 127.0.23.1=80, "
                                  "127.0.23.2=no answer, 127.0.23.3=80");
    // Asked side by side: the silent robot's 3240 ms are the step's whole time.
    EXPECT_EQ(plat::WaitedMs() - stage.start, 1200u + 100u + 3240u);
}

TEST(TroupeRoutine, WaitIdleHoldsTheNextStepUntilTheBusiestRobotIsIdle) {
    ScriptedTroupe robots;
    robots.At(ROBOTS[0]).actionBusyMs = 1000;
    robots.At(ROBOTS[1]).actionBusyMs = 3000;
    robots.At(ROBOTS[2]).actionBusyMs = 500;
    Stage stage(robots);
    std::string why;
    ASSERT_EQ(stage.Play("play L_EDSP.M_JOY.S_MOUTHSTOP\nwait idle 10000\nsend sit\n", why),
              RoutineEnd::Done)
        << why;
    // Stays 0 until a sit is found. The first one sets the moment and the others must match it; if
    // no robot got the sit, the 0 makes the check on the time fail.
    std::uint64_t sitAt = 0;
    for (const std::string& a : ROBOTS) {
        for (const auto& r : robots.ReceivedBy(a)) {
            if (r.text == SIT) {
                EXPECT_TRUE(sitAt == 0 || sitAt == r.atMs) << a << " got the step at another time";
                sitAt = r.atMs;
            }
        }
    }
    // The busiest robot was busy until 3000 ms after the play; the next poll after that is
    // at 3100 (polls every 200 ms from 100), then the sit.
    EXPECT_EQ(sitAt - stage.start, 3100u);
    // A robot that said it was idle is not asked again.
    EXPECT_EQ(robots.CountTo(ROBOTS[2], WAIT_QUERY), 3);
    // The third robot is idle from 500 ms, so it is polled at 100, 300 and 500. The second is
    // polled from 100 to 3100 in steps of 200, which makes 16.
    EXPECT_EQ(robots.CountTo(ROBOTS[1], WAIT_QUERY), 16);
    // The step counts from its own beginning, after the 100 ms pause that follows the play: 3100 -
    // 100 = 3000.
    EXPECT_EQ(stage.lines[1], "step 2, line 2: wait idle 10000: idle after 3000 ms");
}

TEST(TroupeRoutine, AWaitThatRunsOutNamesTheRobotsStillBusyOrSilent) {
    ScriptedTroupe robots;
    robots.At(ROBOTS[0]).actionBusyMs = 100000;
    robots.At(ROBOTS[1]).actionBusyMs = 100;
    Stage stage(robots);
    // Set only now, because a robot silent from the start would not get through the opening, and
    // Stage expects all three to open.
    robots.At(ROBOTS[2]).silent = true; // gone quiet after its check
    std::string why;
    ASSERT_EQ(stage.Play("play L_EDSP.M_JOY.S_MOUTHSTOP\nwait idle 2000\nsend sit\n", why),
              RoutineEnd::Failed);
    // The limit is 2000 ms, but the robots are asked together and the silent one holds the round
    // for its 3240 ms, so that is the time reported. The second robot was busy for 100 ms only and
    // is named in neither list.
    EXPECT_EQ(why, "dance:2: wait idle 2000: still busy after 3240 ms: 127.0.23.1; "
                   "no answer after 3240 ms: 127.0.23.3; the run stops here");
    for (const std::string& a : ROBOTS) {
        // The walking stop goes to the silent robot as well: it gives no answers, but its link is
        // still open.
        EXPECT_EQ(robots.CommandsTo(a).back(), STOP_WALK) << a;
        EXPECT_EQ(robots.CountTo(a, SIT), 0) << a;
    }
}

TEST(TroupeRoutine, ARobotThatResetsStopsAllAndTheOthersGetTheWalkingStop) {
    ScriptedTroupe robots;
    Stage stage(robots);
    robots.At(ROBOTS[1]).resetAfterCommands = 1; // its link breaks after the walk
    std::string why;
    ASSERT_EQ(stage.Play("send fwd\nsleep 500\nsend sit\nsend stand\n", why), RoutineEnd::Failed);
    // The break shows only at the next send, two steps after the walk. Within that step the other
    // two robots have already been sent the sit, which is why it stands in their lists; the stand
    // after it goes to nobody.
    EXPECT_EQ(why, "dance:3: send sit: the send failed on 127.0.23.2; the run stops here");
    EXPECT_EQ(robots.CommandsTo(ROBOTS[0]), (std::vector<std::string>{WALK, SIT, STOP_WALK}));
    // Nothing follows the walk here, not even the walking stop, since this robot's link is gone.
    EXPECT_EQ(robots.CommandsTo(ROBOTS[1]), (std::vector<std::string>{WALK}));
    EXPECT_EQ(robots.CommandsTo(ROBOTS[2]), (std::vector<std::string>{WALK, SIT, STOP_WALK}));
}

TEST(TroupeRoutine, AnInterruptStopsEveryRobotsWalk) {
    ScriptedTroupe robots;
    Stage stage(robots);
    // The walk and its pause take the first 100 ms, so 700 falls inside the long sleep. The sleep
    // has to notice it without running to its end, and the sit is not sent.
    stage.stopAtMs = plat::WaitedMs() + 700;
    std::string why;
    ASSERT_EQ(stage.Play("send fwd\nsleep 5000\nsend sit\n", why), RoutineEnd::Interrupted);
    for (const std::string& a : ROBOTS)
        EXPECT_EQ(robots.CommandsTo(a), (std::vector<std::string>{WALK, STOP_WALK})) << a;
    EXPECT_EQ(stage.lines.back(), "step 2, line 2: sleep 5000: interrupted");
}

TEST(TroupeRoutine, AConditionAsksEveryRobotTogetherAndCountsAnyOrAll) {
    ScriptedTroupe robots;
    for (const std::string& a : ROBOTS)
        robots.At(a).values["Pink_Ball"] = 0;
    robots.At(ROBOTS[1]).values["Pink_Ball"] = 1;
    Stage stage(robots);
    std::string why;
    // Only the second robot sees the ball: enough for any, so all three sit. The same robot makes
    // "not ball seen" false, so all fails and the loop is not entered. The last stop is the
    // routine's own, not the one sent after a failure.
    ASSERT_EQ(stage.Play("if any ball seen\n  send sit\nend\n"
                         "while all not ball seen\n  send stand\nend\n"
                         "if all not busy\n  send stop\nend\n",
                         why),
              RoutineEnd::Done)
        << why;
    for (const std::string& a : ROBOTS) {
        EXPECT_EQ(robots.CommandsTo(a), (std::vector<std::string>{SIT, STOP_WALK})) << a;
        // Two conditions ask about the ball, and each puts the question to each robot once.
        EXPECT_EQ(robots.CountTo(a, "PRINT:%d:Pink_Ball"), 2) << a;
    }
    EXPECT_EQ(stage.lines[0], "step 1, line 1: if any ball seen: yes");
    // The end of the if is step 3 but prints no result, so the third line belongs to step 4.
    EXPECT_EQ(stage.lines[2], "step 4, line 4: while all not ball seen: no");
}

TEST(TroupeRoutine, AConditionARobotDoesNotAnswerStopsThemAllAndNeedsAnyOrAll) {
    ScriptedTroupe quiet;
    Stage again(quiet);
    quiet.At(ROBOTS[2]).silentAfterCheck = true;
    std::string why;
    // One missing answer is enough to fail the condition here, even with any; the run does not go
    // on with what the other two said.
    ASSERT_EQ(again.Play("send fwd\nuntil any busy\n  sleep 100\nend\n", why), RoutineEnd::Failed);
    EXPECT_EQ(why, "dance:2: until any busy: no answer to Wait: 127.0.23.3; the run stops here");
    for (const std::string& a : ROBOTS)
        EXPECT_EQ(quiet.CommandsTo(a).back(), STOP_WALK) << a;

    // Played by several, a condition that does not say whose answer counts is refused.
    std::vector<RoutineStep> steps;
    std::string error;
    // The parser accepts a condition without any or all, since a single robot needs neither. The
    // demand comes from a separate pass over the parsed steps, which lists both bare conditions
    // and passes over the else if that says any.
    ASSERT_TRUE(ParseRoutine("if ball seen\nelse if any busy\nend\nwhile distance < 9\nend\n",
                             "dance", -1, steps, error));
    EXPECT_EQ(TroupeConditionErrors(steps, "dance"),
              "dance:1: if ball seen: several robots play: say whose answer counts, any or all "
              "(if any ...)\n"
              "dance:4: while distance < 9: several robots play: say whose answer counts, any or "
              "all (while any ...)");
}

TEST(TroupeRoutine, TheTraceNamesEachRobotsAnswersAndTheRobotsASendFailedOn) {
    ScriptedTroupe robots;
    for (const std::string& a : ROBOTS)
        robots.At(a).values = {{"Pink_Ball", 0}, {"Distance", 500}};
    robots.At(ROBOTS[1]).values["Pink_Ball"] = 1;
    robots.At(ROBOTS[2]).values["Distance"] = 200;
    Stage stage(robots);
    stage.output.trace = true;
    // Conditions send only queries, which do not count as commands: the sit is the first command
    // and gets through, and the stand is the one that fails.
    robots.At(ROBOTS[2]).resetAfterCommands = 1; // its link breaks after the first send
    std::string why;
    ASSERT_EQ(stage.Play("if all ball seen or distance < 300\nend\n"
                         "if any ball seen\n  send sit\nend\nsend stand\n",
                         why),
              RoutineEnd::Failed);
    // What the trace says inside each step (the lines that say a step begins left out).
    std::vector<std::string> traced;
    for (const std::string& line : stage.lines) {
        if (line.rfind("trace: ", 0) == 0 && line.find(": ", 7) != line.rfind(": "))
            traced.push_back(line);
    }
    // Each variable is asked of every robot together, once, when the first robot needs it.
    EXPECT_EQ(traced, (std::vector<std::string>{
                          "trace: line 1: if all ball seen or distance < 300: 127.0.23.1 "
                          "Pink_Ball=0 Distance=500 (false), 127.0.23.2 Pink_Ball=1 "
                          "Distance=500 (true), 127.0.23.3 Pink_Ball=0 Distance=200 (true) -> "
                          "false",
                          "trace: line 3: if any ball seen: 127.0.23.1 Pink_Ball=0 (false), "
                          "127.0.23.2 Pink_Ball=1 (true), 127.0.23.3 Pink_Ball=0 (false) -> true",
                          "trace: line 4: send sit: PLAY:ACTION:SIT -> sent",
                          "trace: line 6: send stand: PLAY:ACTION:STAND -> failed on 127.0.23.3",
                      }));

    ScriptedTroupe again;
    for (const std::string& a : ROBOTS)
        again.At(a).values["Pink_Ball"] = 0;
    Stage json(again);
    json.output = {true, true};
    ASSERT_EQ(json.Play("if any ball seen\nend\n", why), RoutineEnd::Done) << why;
    const auto condition = nlohmann::ordered_json::parse(json.lines.at(1));
    EXPECT_EQ(condition["robots"].dump(),
              R"([{"robot":"127.0.23.1","answers":{"Pink_Ball":0},"holds":false},)"
              R"({"robot":"127.0.23.2","answers":{"Pink_Ball":0},"holds":false},)"
              R"({"robot":"127.0.23.3","answers":{"Pink_Ball":0},"holds":false}])");
    // Beside each robot's own holds, the event carries the troupe's decision: with any, three
    // times false gives false.
    EXPECT_EQ(condition["holds"], false);
}
