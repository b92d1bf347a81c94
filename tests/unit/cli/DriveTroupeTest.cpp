// roxu drive on several robots, on the scripted troupe's virtual clock: each key to every
// robot together, a row of status each, one lost robot stopping and holding the group, and
// the rule for the line that sums up the robots without a row.
#include "cli/drive/TroupeRows.h"
#include "link/RobotVocabulary.h"
#include "platform/Winsock.h"
#include "robots/RobotSession.h"
#include "robots/Troupe.h"
#include "robots/TroupeList.h"
#include "robots/TroupeSessionLink.h"
#include "tests/support/ScriptedTroupe.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using testing_support::ScriptedTroupe;

namespace {

constexpr const char* STOP_WALK = "PLAY:ACTION:STOP_WALK";
constexpr const char* WALK = "PLAY:ACTION:WALK:0:10000";
constexpr const char* SIT = "PLAY:ACTION:SIT";
const std::vector<std::string> ROBOTS = {"127.0.23.21", "127.0.23.22", "127.0.23.23"};
const SessionCommand FORWARD{"fwd", WALK, true, "send fwd", ""};
const SessionCommand SIT_DOWN{"sit", SIT, false, "send sit", ""};
// Status steps enough for the cycle of questions to have come round once.
constexpr int WHOLE_CYCLE = 6;

struct Group {
    explicit Group(ScriptedTroupe& robots) : troupe(Members()), link(troupe) {
        for (const std::string& a : ROBOTS)
            robots.At(a).values = {{VAR_BATTERY, 80}, {VAR_DISTANCE, 300}};
        troupe.OpenAll();
        EXPECT_TRUE(troupe.NotOpened().empty());
    }
    static std::vector<TroupeMember> Members() {
        std::vector<TroupeMember> members;
        std::string error;
        for (const std::string& a : ROBOTS)
            EXPECT_TRUE(AddAddressList(a, "-a " + a, members, error)) << error;
        return members;
    }
    Troupe troupe;
    TroupeSessionLink link;
    RobotSession session{link, [] { return plat::WaitedMs(); }};
};

} // namespace

TEST(DriveTroupe, EachKeyReachesEveryRobotWithOnePauseForAll) {
    ScriptedTroupe robots;
    Group group(robots);
    const std::uint64_t start = plat::WaitedMs();
    group.session.Send(FORWARD);
    // One 100 ms pause for the group, not one a robot.
    EXPECT_EQ(plat::WaitedMs() - start, 100u);
    group.session.Send(SIT_DOWN);
    // Leaving stops the group's walk.
    group.session.Leave();
    for (const std::string& a : ROBOTS) {
        EXPECT_EQ(robots.CommandsTo(a), (std::vector<std::string>{WALK, SIT, STOP_WALK}));
        const std::vector<ScriptedTroupe::Received> got = robots.ReceivedBy(a);
        EXPECT_EQ(got.back().atMs, robots.ReceivedBy(ROBOTS[0]).back().atMs) << a;
    }
    EXPECT_EQ(group.session.lastResult, "sent");
}

TEST(DriveTroupe, EachRobotHasItsOwnRowAndASilentOneSaysSo) {
    ScriptedTroupe robots;
    robots.At(ROBOTS[2]).silentAfterCheck = true;
    Group group(robots);
    robots.At(ROBOTS[1]).values[VAR_BATTERY] = 45;
    for (int i = 0; i < WHOLE_CYCLE; ++i)
        group.session.PollStep();
    EXPECT_NE(TroupeRowText(group.link, 0).find("battery 80%"), std::string::npos);
    EXPECT_NE(TroupeRowText(group.link, 0).find("distance 300 mm"), std::string::npos);
    EXPECT_NE(TroupeRowText(group.link, 1).find("battery 45%"), std::string::npos);
    EXPECT_EQ(TroupeRowText(group.link, 1).rfind(ROBOTS[1], 0), 0u);
    EXPECT_NE(TroupeRowText(group.link, 1).find("answering"), std::string::npos);
    EXPECT_NE(TroupeRowText(group.link, 2).find("battery no answer"), std::string::npos);
    EXPECT_EQ(group.link.State(2), RobotAnswer::NoAnswer);
    EXPECT_EQ(group.link.NotAnswering(0), 1u);
    EXPECT_EQ(group.link.NotAnswering(1), 1u);
    // Some robots answer: the group's link is open, keys still go to all.
    EXPECT_EQ(group.session.Link(), LinkState::Open);
    group.session.Send(SIT_DOWN);
    EXPECT_EQ(robots.CountTo(ROBOTS[2], SIT), 1);
}

// A robot that said nothing for a cycle: its values dimmed and its latest answer's age once,
// beside how it answers; the others' rows stay as they are.
TEST(DriveTroupe, ARowOfARobotThatIsGoneTellsItsAge) {
    ScriptedTroupe robots;
    Group group(robots);
    for (const std::string& a : ROBOTS) {
        for (const char* variable : {VAR_BUSY, VAR_PINK_BALL, VAR_BONE, VAR_CLIFF_DISTANCE})
            robots.At(a).values[variable] = 0;
    }
    for (int i = 0; i < WHOLE_CYCLE; ++i)
        group.session.PollStep();
    const std::uint64_t answered = *group.link.Status(1).cliff.answeredAtMs;
    RobotRow gone = RowOf(group.link, 1);
    gone.answer = RobotAnswer::Lost;
    const std::vector<RowPart> parts = TroupeRowParts(gone, answered + 12000);
    EXPECT_EQ(PartsText(parts).rfind(ROBOTS[1] + "  LOST  12 s ago  battery 80%  busy", 0), 0u)
        << PartsText(parts);
    // The label and how it answers are never stale; every value and the age are, the gaps not.
    EXPECT_FALSE(parts.front().stale);
    for (std::size_t i = 1; i < parts.size(); ++i) {
        const bool gap = parts[i].text.find_first_not_of(' ') == std::string::npos;
        EXPECT_EQ(parts[i].stale, !gap) << parts[i].text;
    }
    const std::vector<RowPart> fresh = TroupeRowParts(RowOf(group.link, 0), answered);
    EXPECT_EQ(PartsText(fresh), TroupeRowText(group.link, 0));
    for (const RowPart& part : fresh)
        EXPECT_FALSE(part.stale) << part.text;
}

TEST(DriveTroupe, ALostRobotStopsTheOthersAndHoldsTheGroupUntilItIsBack) {
    ScriptedTroupe robots;
    Group group(robots);
    robots.At(ROBOTS[1]).resetAfterCommands = 1; // it resets its link on the walk
    group.session.Send(FORWARD);
    EXPECT_EQ(group.session.lastResult, "failed: the link is lost");
    EXPECT_EQ(group.session.Link(), LinkState::Reconnecting);
    EXPECT_EQ(group.link.State(1), RobotAnswer::Lost);
    EXPECT_EQ(robots.CommandsTo(ROBOTS[0]), (std::vector<std::string>{WALK, STOP_WALK}));
    EXPECT_EQ(robots.CommandsTo(ROBOTS[1]), (std::vector<std::string>{WALK}));
    EXPECT_EQ(robots.CommandsTo(ROBOTS[2]), (std::vector<std::string>{WALK, STOP_WALK}));
    // While one is lost, nothing goes to any.
    group.session.Send(SIT_DOWN);
    EXPECT_EQ(group.session.lastResult, "not sent: the link is lost");
    EXPECT_EQ(robots.CountTo(ROBOTS[0], SIT), 0);
    // The lost robot alone is opened again; then the walk that may have reached any of them
    // is stopped on all.
    robots.At(ROBOTS[1]).resetAfterCommands = 0;
    const std::size_t toTheOthers = robots.ReceivedBy(ROBOTS[0]).size();
    plat::ThisThreadWaitedMs() += RobotSession::RECONNECT_PERIOD_MS;
    EXPECT_TRUE(group.session.Tick());
    EXPECT_EQ(group.session.Link(), LinkState::Open);
    // No new model check for the others: only the stop.
    EXPECT_EQ(robots.ReceivedBy(ROBOTS[0]).size(), toTheOthers + 1);
    EXPECT_EQ(robots.CommandsTo(ROBOTS[0]), (std::vector<std::string>{WALK, STOP_WALK, STOP_WALK}));
    EXPECT_EQ(robots.CommandsTo(ROBOTS[1]), (std::vector<std::string>{WALK, STOP_WALK}));
    group.session.Send(SIT_DOWN);
    EXPECT_EQ(robots.CountTo(ROBOTS[1], SIT), 1);
    group.session.Leave();
}

TEST(DriveTroupe, RobotsWithoutARowAreSummedUpInTheLastOne) {
    struct Case {
        std::size_t robots, room, shown;
    };
    for (const Case& c : {Case{3, 10, 3}, Case{3, 3, 3}, Case{4, 3, 2}, Case{50, 5, 4},
                          Case{2, 1, 0}, Case{1, 0, 0}}) {
        EXPECT_EQ(TroupeRowsShown(c.robots, c.room), c.shown) << c.robots << " in " << c.room;
    }
    EXPECT_EQ(TroupeSummaryText(3, 0), "3 more, all answering");
    EXPECT_EQ(TroupeSummaryText(46, 2), "46 more, 2 not answering");
}
