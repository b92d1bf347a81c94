// roxu drive's state between keys on a scripted link and a virtual clock: what goes out on
// leaving, a lost link, the status values and held keys.
#include "cli/drive/DriveSession.h"
#include "link/Commands.h"
#include "link/RobotLink.h"
#include "tests/support/AnsweringRobot.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

const DriveCommand FORWARD{"fwd", CMD_WALK_FORWARD, true};
const DriveCommand TURN{"turn left", CMD_TURN_LEFT, true};
const DriveCommand STOP{"stop", CMD_STOP_WALK, false};
const DriveCommand SIT{"sit", CMD_SIT, false};

// A connected link to a robot that answers the queries of the variables it knows.
struct Robot : testing_support::AnsweringRobot {
    explicit Robot(std::map<std::string, std::string> values = {})
        : AnsweringRobot(std::move(values)) {
        EXPECT_TRUE(link.Connect(IpAddress4{{127, 0, 55, 9}}, ROBOT_PORT, nullptr));
    }
    plat::SocketApiScope scope{api};
    CRobotLink link;
};

} // namespace

TEST(DriveSession, LeavingStopsOnlyARobotThatMayWalk) {
    const struct {
        const char* name;
        std::vector<DriveCommand> before;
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
        DriveSession session(robot.link);
        std::vector<std::string> expected;
        for (const DriveCommand& command : c.before) {
            session.Send(command);
            expected.push_back(command.text);
        }
        if (c.stops)
            expected.push_back(CMD_STOP_WALK);
        session.Leave();
        EXPECT_EQ(robot.Sent(), expected) << c.name;
        EXPECT_FALSE(robot.link.IsOpen()) << c.name;
        // Every command had the sender's pause.
        EXPECT_EQ(robot.api.SleptMs(), 100 * expected.size()) << c.name;
    }
}

TEST(DriveSession, AFailedSendLosesTheLinkAndNothingMoreGoesOut) {
    Robot robot;
    DriveSession session(robot.link);
    session.Send(FORWARD);
    robot.api.failSend = true;
    session.Send(TURN);
    EXPECT_EQ(session.Link(), LinkState::Lost);
    EXPECT_EQ(session.lastResult, "failed: the link is lost");
    robot.api.failSend = false;
    session.Send(SIT);
    EXPECT_EQ(session.lastLabel, "sit");
    EXPECT_EQ(session.lastResult, "not sent: the link is lost");
    for (int step = 0; step < 6; ++step)
        session.PollStep();
    session.Leave();
    // Only the first walk ever got out; the lost link neither asks nor tries the stop.
    EXPECT_EQ(robot.Sent(), std::vector<std::string>{CMD_WALK_FORWARD});
    EXPECT_FALSE(robot.link.IsOpen());
}

TEST(DriveSession, StatusValuesAndTheSilentLink) {
    Robot robot({{"Batt_Rest", "64"}, {"Wait", "1"}, {"Pink_Ball", "0"}, {"Distance", "412"}});
    DriveSession session(robot.link);
    EXPECT_EQ(StatusValueText(session.battery, "%"), "-");
    for (int step = 0; step < 6; ++step)
        session.PollStep();
    EXPECT_EQ(StatusValueText(session.battery, "%"), "64%");
    EXPECT_EQ(StatusFlagText(session.busy), "yes");
    EXPECT_EQ(StatusFlagText(session.ball), "no");
    EXPECT_EQ(StatusFlagText(session.bone), "no answer");
    EXPECT_EQ(StatusValueText(session.distance, " mm"), "412 mm");
    EXPECT_EQ(StatusValueText(session.cliff, " mm"), "no answer");
    EXPECT_EQ(session.Link(), LinkState::Open);

    // A robot that falls quiet is marked so once a whole cycle went unanswered, not before.
    Robot quiet;
    DriveSession silent(quiet.link);
    for (int step = 0; step < 5; ++step)
        silent.PollStep();
    EXPECT_EQ(silent.Link(), LinkState::Open);
    silent.PollStep();
    EXPECT_EQ(silent.Link(), LinkState::Silent);
    EXPECT_EQ(StatusValueText(silent.battery, "%"), "no answer");
}

TEST(DriveSession, AKeyRepeatedSoonAfterItselfIsHeld) {
    Robot robot;
    DriveSession session(robot.link);
    const std::uint64_t gap = DriveSession::HELD_KEY_GAP_MS;
    const struct {
        int key;
        std::uint64_t atMs;
        bool held;
    } presses[] = {
        {'w', 1000, false},
        {'w', 1030, true},                // auto-repeat
        {'w', 1030 + gap - 1, true},      // still within the gap of the last repeat
        {'w', 1030 + 3 * gap, false},     // let go, then pressed again
        {'k', 1030 + 3 * gap + 5, false}, // another key at once
        {'w', 1030 + 3 * gap + 10, false},
    };
    for (const auto& p : presses)
        EXPECT_EQ(session.HeldRepeat(p.key, p.atMs), p.held) << p.atMs;
}
