// The session with the robots on a virtual clock: what goes out on leaving, the link that ends
// and comes back, the status values, the posture it follows and the actions it refuses, the
// listeners of what went out; the troupe's link over a scripted robot, telling an ended
// connection from a quiet robot.
#include "robots/RobotSession.h"
#include "link/Commands.h"
#include "link/RobotLink.h"
#include "link/StatusMonitor.h"
#include "robots/Troupe.h"
#include "robots/TroupeList.h"
#include "robots/TroupeSessionLink.h"
#include "tests/support/AnsweringRobot.h"
#include "tests/support/FakeSessionLink.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

SessionCommand Named(const char* name) {
    const NamedCommand* command = FindNamedCommand(name);
    EXPECT_TRUE(command) << name;
    return command ? CommandOf(*command) : WalkingStop();
}

const SessionCommand FORWARD = Named("fwd");
const SessionCommand TURN = Named("left");
const SessionCommand STOP = Named("stop");
const SessionCommand SIT = Named("sit");
const SessionCommand STAND = Named("stand");
const SessionCommand RUN = Named("run");
// An action that starts from STAND and ends there, and one that starts from SIT.
constexpr const char* STAND_ACTION = "L_PHUMAN.M_GREET.S_HI.stand";
const char* const ADDRESS = "127.0.55.9";

// A troupe of one, opened, on a scripted robot that answers the questions it knows.
struct Robot : testing_support::AnsweringRobot {
    explicit Robot(std::map<std::string, std::string> values = {})
        : AnsweringRobot(WithModel(std::move(values))), troupe(Members()), link(troupe) {
        troupe.OpenAll();
        EXPECT_TRUE(troupe.Opened(0));
    }
    static std::map<std::string, std::string> WithModel(std::map<std::string, std::string> v) {
        v["RoxuType"] = "7";
        return v;
    }
    static std::vector<TroupeMember> Members() {
        std::vector<TroupeMember> members;
        std::string error;
        EXPECT_TRUE(AddAddressList(ADDRESS, ADDRESS, members, error)) << error;
        return members;
    }
    // The commands, the questions left out.
    std::vector<std::string> Commands() const {
        std::vector<std::string> commands;
        for (const std::string& s : Sent()) {
            if (s.rfind("PRINT:", 0) != 0)
                commands.push_back(s);
        }
        return commands;
    }
    std::function<std::uint64_t()> Clock() {
        return [this] { return api.NowMs(); };
    }
    plat::SocketApiScope scope{api};
    Troupe troupe;
    TroupeSessionLink link;
};

// Runs the session's timers until the virtual clock reaches ms.
void TickUntil(RobotSession& session, FakeSessionLink& link, std::uint64_t ms) {
    while (link.now < ms) {
        session.Tick();
        ++link.now;
    }
}

} // namespace

TEST(RobotSession, LeavingStopsOnlyARobotThatMayWalk) {
    const struct {
        const char* name;
        std::vector<SessionCommand> before;
        bool stops;
    } cases[] = {
        {"nothing sent", {}, false},
        {"walking", {FORWARD}, true},
        {"turning, then sitting", {TURN, SIT}, true},
        {"walking, then stopped", {FORWARD, STOP}, false},
        {"stopped, then walking", {STOP, FORWARD}, true},
    };
    for (const auto& c : cases) {
        Robot robot;
        RobotSession session(robot.link, robot.Clock());
        std::vector<std::string> expected;
        for (const SessionCommand& command : c.before) {
            session.Send(command);
            expected.push_back(command.text);
        }
        if (c.stops)
            expected.push_back(CMD_STOP_WALK);
        const std::uint64_t slept = robot.api.SleptMs();
        session.Leave();
        EXPECT_EQ(robot.Commands(), expected) << c.name;
        EXPECT_FALSE(robot.troupe.Opened(0)) << c.name;
        // The stop had the sender's pause.
        EXPECT_EQ(robot.api.SleptMs() - slept, c.stops ? 100u : 0u) << c.name;
    }
}

TEST(RobotSession, WithoutReconnectAFailedSendLosesTheLinkForGood) {
    Robot robot;
    RobotSession session(robot.link, robot.Clock(), false);
    session.Send(FORWARD);
    robot.api.failSend = true;
    EXPECT_EQ(session.Send(TURN), SendOutcome::Failed);
    EXPECT_EQ(session.Link(), LinkState::Lost);
    EXPECT_EQ(session.lastResult, "failed: the link is lost");
    robot.api.failSend = false;
    EXPECT_EQ(session.Send(SIT), SendOutcome::NotSent);
    EXPECT_EQ(session.lastLabel, "sit");
    EXPECT_EQ(session.lastResult, "not sent: the link is lost");
    for (int step = 0; step < 6; ++step)
        session.PollStep();
    EXPECT_FALSE(session.Tick());
    EXPECT_EQ(session.NextDueMs(), std::nullopt);
    session.Leave();
    // Only the first walk ever got out; the lost link neither asks nor tries the stop.
    EXPECT_EQ(robot.Commands(), std::vector<std::string>{CMD_WALK_FORWARD});
    EXPECT_FALSE(robot.troupe.Opened(0));
}

TEST(RobotSession, StatusValuesWithTheirTimeAndTheSilentLink) {
    Robot robot({{"Batt_Rest", "64"}, {"Wait", "1"}, {"Pink_Ball", "0"}, {"Distance", "412"}});
    RobotSession session(robot.link, robot.Clock());
    const StatusWords& w = STATUS_WORDS_SCREEN;
    EXPECT_EQ(BatteryText(session.Status().battery, w), "-");
    for (int step = 0; step < 6; ++step)
        session.PollStep();
    const StatusSample& s = session.Status();
    EXPECT_EQ(BatteryText(s.battery, w), "64%");
    EXPECT_EQ(BusyText(s.busy, w), "yes");
    EXPECT_EQ(SeenText(s.ball, w), "no");
    EXPECT_EQ(SeenText(s.bone, w), "no answer");
    EXPECT_EQ(DistanceText(s.distance, w), "412 mm");
    EXPECT_EQ(DistanceText(s.cliff, w), "no answer");
    EXPECT_EQ(session.Link(), LinkState::Open);
    // Each answer carries when it came; the unanswered ones none.
    ASSERT_TRUE(s.battery.answeredAtMs && s.distance.answeredAtMs);
    EXPECT_LT(*s.battery.answeredAtMs, *s.distance.answeredAtMs);
    EXPECT_FALSE(s.cliff.answeredAtMs);

    // A robot that falls quiet is marked so once a whole cycle went unanswered, not before,
    // and is not taken for a lost link: nothing opens it again, commands still go out.
    Robot quiet;
    RobotSession silent(quiet.link, quiet.Clock());
    for (int step = 0; step < 5; ++step)
        silent.PollStep();
    EXPECT_EQ(silent.Link(), LinkState::Open);
    silent.PollStep();
    EXPECT_EQ(silent.Link(), LinkState::Silent);
    EXPECT_EQ(BatteryText(silent.Status().battery, w), "no answer");
    EXPECT_EQ(silent.NextDueMs(), std::nullopt);
    silent.Send(SIT);
    EXPECT_EQ(silent.lastResult, "sent");
    EXPECT_EQ(quiet.Commands().back(), CMD_SIT);
}

// A value is stale once its next question is overdue, a whole cycle (six ticks of 500 ms) after
// its answer; one that went unanswered keeps the age of the answer before.
TEST(StatusSample, AnAnswerIsStaleOnceMoreThanOneCycleOld) {
    StatusSample sample;
    EXPECT_EQ(StaleAgeMs(sample.battery, 99000), std::nullopt) << "never answered";
    sample.Record("Batt_Rest", 64, 10000);
    const struct {
        std::uint64_t nowMs;
        std::optional<std::uint64_t> age;
    } cases[] = {{10000, std::nullopt}, {13000, std::nullopt}, {13001, 3001}, {22000, 12000}};
    for (const auto& c : cases)
        EXPECT_EQ(StaleAgeMs(sample.battery, c.nowMs), c.age) << c.nowMs;
    sample.Record("Batt_Rest", NO_ANSWER, 14000);
    EXPECT_EQ(sample.battery.state, AnswerState::NoAnswer);
    EXPECT_EQ(StaleAgeMs(sample.battery, 22000), 12000u);
}

// Driven by a front end's timer, a step every 500 ms, the status cycle keeps every answered
// value fresh, even just before its next question; once the connection ends each goes stale a
// cycle after its answer and tells its age, while a value that was never answered has none.
TEST(RobotSession, AnswersGoStaleOnceTheyMissTheirCycle) {
    FakeSessionLink link;
    link.values = {{"Batt_Rest", 87}, {"Distance", 593}, {"Distance_Cliff", -1}};
    RobotSession session(link, link.Clock());
    const auto staleValues = [&] {
        int count = 0;
        const StatusSample& s = session.Status();
        for (const StatusValue* v : {&s.battery, &s.busy, &s.ball, &s.bone, &s.distance, &s.cliff})
            count += StaleAgeMs(*v, link.now).has_value();
        return count;
    };
    for (int step = 0; step < 4 * 6; ++step) {
        const std::uint64_t start = link.now;
        session.PollStep();
        EXPECT_EQ(staleValues(), 0) << "step " << step << " at " << link.now;
        link.now = start + STATUS_TIMER_PERIOD_MS;
        EXPECT_EQ(staleValues(), 0) << "before step " << step + 1 << " at " << link.now;
    }
    EXPECT_EQ(session.Status().cliff.state, AnswerState::NoAnswer);
    const std::uint64_t distanceAt = *session.Status().distance.answeredAtMs;

    link.up = false;
    link.refusals = 100;
    session.PollStep();
    ASSERT_EQ(session.Link(), LinkState::Reconnecting);
    EXPECT_EQ(session.Status().battery.state, AnswerState::NoAnswer);
    TickUntil(session, link, distanceAt + STATUS_CYCLE_STEPS * STATUS_TIMER_PERIOD_MS);
    EXPECT_EQ(StaleAgeMs(session.Status().distance, link.now), std::nullopt);
    TickUntil(session, link, distanceAt + 12500);
    EXPECT_EQ(staleValues(), 5); // all but the never answered cliff
    const std::optional<std::uint64_t> age = StaleAgeMs(session.Status().distance, link.now);
    ASSERT_TRUE(age);
    EXPECT_EQ(DistanceText(session.Status().distance, STATUS_WORDS_SCREEN) + ", " + AgeText(*age),
              "593 mm, 12 s ago");
    EXPECT_EQ(StaleAgeMs(session.Status().cliff, link.now), std::nullopt);
}

TEST(RobotSession, AgesInTheirUnits) {
    const std::pair<std::uint64_t, const char*> cases[] = {
        {3999, "3 s ago"},      {12000, "12 s ago"},      {119999, "119 s ago"},
        {120000, "2 min ago"},  {7199999, "119 min ago"}, {7200000, "2 h ago"},
        {90000000, "25 h ago"},
    };
    for (const auto& [ms, text] : cases)
        EXPECT_EQ(AgeText(ms), text) << ms;
}

// The connection ends: nothing goes out, the link is opened again every 2 s until the robot
// is back; then the status resumes and only new commands go out.
TEST(RobotSession, TheLinkComesBack) {
    FakeSessionLink link;
    RobotSession session(link, link.Clock());
    session.Send(SIT);
    link.up = false;
    link.refusals = 2;
    session.PollStep(); // the question finds the connection ended
    EXPECT_EQ(session.Link(), LinkState::Reconnecting);
    const std::uint64_t lost = link.now;
    EXPECT_EQ(session.NextDueMs(), lost + RobotSession::RECONNECT_PERIOD_MS);
    session.Send(FORWARD);
    EXPECT_EQ(session.lastResult, "not sent: the link is lost");
    const int asked = link.queries;
    session.PollStep();
    EXPECT_EQ(link.queries, asked); // no questions meanwhile
    TickUntil(session, link, 20000);
    // Each failed attempt (2.5 s) is followed by 2 s before the next.
    EXPECT_EQ(link.reopenedAt,
              (std::vector<std::uint64_t>{lost + 2000, lost + 6500, lost + 11000}));
    EXPECT_EQ(session.Link(), LinkState::Open);
    EXPECT_FALSE(session.Walking()); // the walk never went out
    session.PollStep();
    EXPECT_GT(link.queries, asked);
    session.Send(STOP);
    EXPECT_EQ(link.Texts(), (std::vector<std::string>{CMD_SIT, CMD_STOP_WALK}));

    // A walk whose send failed may have reached the robot: once the link is back, the robot
    // is stopped before anything else.
    for (const bool walkingBefore : {true, false}) {
        FakeSessionLink walking;
        RobotSession walker(walking, walking.Clock());
        if (walkingBefore)
            walker.Send(FORWARD);
        walking.up = false;
        walker.Send(TURN);
        EXPECT_EQ(walker.Link(), LinkState::Reconnecting);
        EXPECT_EQ(walker.lastResult, "failed: the link is lost");
        EXPECT_TRUE(walker.Walking());
        TickUntil(walker, walking, 10000);
        std::vector<std::string> expected;
        if (walkingBefore)
            expected.push_back(CMD_WALK_FORWARD);
        expected.push_back(CMD_STOP_WALK);
        EXPECT_EQ(walking.Texts(), expected) << walkingBefore;
        EXPECT_EQ(walking.reopenedAt.size(), 1u);
        walker.Leave();
        EXPECT_EQ(walking.sent.size(), expected.size()); // stopped already
        EXPECT_TRUE(walking.closed);
    }

    // Asked to open the link again (the page's button), a lost session without reconnects
    // comes back and stops a robot that may walk.
    FakeSessionLink asked2;
    RobotSession manual(asked2, asked2.Clock(), false);
    manual.Send(FORWARD);
    asked2.up = false;
    manual.PollStep();
    EXPECT_EQ(manual.Link(), LinkState::Lost);
    EXPECT_FALSE(manual.Tick());
    EXPECT_TRUE(manual.Reconnect());
    EXPECT_EQ(asked2.Texts(), (std::vector<std::string>{CMD_WALK_FORWARD, CMD_STOP_WALK}));
    EXPECT_FALSE(manual.Walking());
}

// The session follows the posture through the commands and the catalogue, and refuses an
// action that does not start where the robot is, in play --from's words; an action of ANY and
// an unknown posture let every action through.
TEST(RobotSession, FollowsThePostureAndRefusesActionsFromTheWrongOne) {
    FakeSessionLink link;
    RobotSession session(link, link.Clock());
    const SessionCommand greet = PlayCommandOf(STAND_ACTION);
    EXPECT_EQ(session.Refusal(greet), ""); // nothing known yet
    session.Send(SIT);
    EXPECT_EQ(DescribePostures(session.Postures()), "SIT");
    EXPECT_EQ(session.Send(greet), SendOutcome::Refused);
    EXPECT_EQ(session.lastResult,
              "not sent: " + NotFromText(STAND_ACTION, OnlyPosture(FindPosture("SIT"))));
    EXPECT_EQ(session.lastResult,
              std::string("not sent: ") + STAND_ACTION + " starts from STAND, not from SIT");
    session.Send(STAND);
    EXPECT_EQ(session.Send(greet), SendOutcome::Sent);
    EXPECT_EQ(DescribePostures(session.Postures()), "STAND");
    // The stored program may leave the robot anywhere: every action is let through again.
    session.Send(RUN);
    EXPECT_EQ(DescribePostures(session.Postures()), "unknown");
    EXPECT_EQ(session.Refusal(greet), "");
    EXPECT_EQ(link.Texts(), (std::vector<std::string>{CMD_SIT, CMD_STAND, greet.text, CMD_RUN}));
}

TEST(RobotSession, ListenersHearWhatWentOutWithItsTimes) {
    FakeSessionLink link;
    RobotSession session(link, link.Clock());
    std::vector<std::string> heard;
    session.OnSent([&](const SessionCommand& c, std::uint64_t start, std::uint64_t end) {
        heard.push_back(c.step + " " + std::to_string(start) + ".." + std::to_string(end));
    });
    session.Send(FORWARD);
    session.Send(SIT);
    session.Send(PlayCommandOf(STAND_ACTION)); // refused: not heard
    link.up = false;
    session.Send(STOP); // failed: not heard
    EXPECT_EQ(heard, (std::vector<std::string>{"send fwd 0..100", "send sit 100..200"}));
}

// Over a scripted robot: a connection that the robot reset or closed reads as ended after a
// command or an unanswered question; a robot that only keeps quiet does not.
TEST(TroupeSessionLink, TellsAnEndedConnectionFromAQuietRobot) {
    const struct {
        const char* name;
        int failWith; // the error of every receive from now on, or 0
        bool closes;
        bool ended;
    } cases[] = {
        {"quiet", 0, false, false},
        {"reset", plat::WSAECONNRESET, false, true},
        {"closed", 0, true, true},
    };
    for (const auto& c : cases) {
        for (const bool asking : {false, true}) {
            Robot robot;
            if (c.failWith)
                robot.api.PeerFails(c.failWith, robot.api.NowMs());
            if (c.closes)
                robot.api.PeerCloses();
            bool gone = false;
            const bool ended =
                asking ? (robot.link.Query("Batt_Rest", gone), gone) : !robot.link.Send(CMD_SIT);
            EXPECT_EQ(ended, c.ended) << c.name << (asking ? " asking" : " sending");
        }
    }
}

// Against a robot that has fallen quiet each question holds the link for seconds; a command
// that waits must not: the question under way ends within one poll's pause of its coming,
// the cycle asks nothing more while it waits, and what was given up counts for nothing. Once
// nothing waits, the cycle asks as before and a quiet robot reads as silent.
TEST(RobotSession, QuestionsGiveWayToACommandThatWaits) {
    Robot robot; // passes its model check, then answers nothing
    std::uint64_t waitsFrom = UINT64_MAX;
    const std::function<bool()> waits = [&] { return robot.api.NowMs() >= waitsFrom; };
    robot.link.GiveUpQuestionsWhen(waits);
    RobotSession session(robot.link, robot.Clock());
    session.PauseQuestionsWhen(waits);
    const std::size_t asked = robot.Sent().size();
    const std::uint64_t start = robot.api.NowMs();
    waitsFrom = start + 500;
    for (int step = 0; step < 6; ++step)
        session.PollStep();
    EXPECT_GE(robot.api.NowMs(), start + 500);
    EXPECT_LE(robot.api.NowMs(), start + 500 + POLL_SLOW_PAUSE_MS);
    EXPECT_EQ(robot.Sent().size(), asked + 1); // the battery's question, and no other
    EXPECT_EQ(session.Status().battery.state, AnswerState::NotAsked);
    EXPECT_EQ(session.Status().busy.state, AnswerState::NotAsked);
    EXPECT_EQ(session.Link(), LinkState::Open);

    waitsFrom = UINT64_MAX;
    for (int step = 0; step < 6; ++step)
        session.PollStep();
    EXPECT_EQ(robot.Sent().size(), asked + 1 + 6);
    EXPECT_EQ(session.Status().battery.state, AnswerState::NoAnswer);
    EXPECT_EQ(session.Link(), LinkState::Silent);
}
