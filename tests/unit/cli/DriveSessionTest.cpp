// roxu drive's state between keys on a virtual clock: what goes out on leaving, held keys and
// hold to walk, the link that ends and comes back, the status values; the link over a
// scripted robot, telling an ended connection from a quiet robot.
#include "cli/drive/DriveSession.h"
#include "cli/drive/DriveKeys.h"
#include "cli/drive/DriveLink.h"
#include "cli/drive/RobotDriveLink.h"
#include "link/Commands.h"
#include "link/RobotLink.h"
#include "tests/support/AnsweringRobot.h"
#include "tests/support/FakeDriveLink.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

const DriveCommand& Named(const char* name) {
    const DriveCommand* command = CommandNamed(name);
    EXPECT_TRUE(command) << name;
    return command ? *command : WalkingStop();
}

const DriveCommand& FORWARD = Named("fwd");
const DriveCommand& BACKWARD = Named("bwd");
const DriveCommand& TURN = Named("left");
const DriveCommand& STOP = Named("stop");
const DriveCommand& SIT = Named("sit");
const DriveCommand& LOOK = Named("look up");

// A connected link to a robot that answers the queries of the variables it knows.
struct Robot : testing_support::AnsweringRobot {
    explicit Robot(std::map<std::string, std::string> values = {})
        : AnsweringRobot(std::move(values)) {
        EXPECT_TRUE(link.Connect(IpAddress4{{127, 0, 55, 9}}, ROBOT_PORT, nullptr));
    }
    plat::SocketApiScope scope{api};
    CRobotLink link;
    RobotDriveLink drive{link, IpAddress4{{127, 0, 55, 9}}};
    std::function<std::uint64_t()> Clock() {
        return [this] { return api.NowMs(); };
    }
};

// Runs the session's timers until the virtual clock reaches ms.
void TickUntil(DriveSession& session, FakeDriveLink& link, std::uint64_t ms) {
    while (link.now < ms) {
        session.Tick();
        ++link.now;
    }
}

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
        DriveSession session(robot.drive, robot.Clock());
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

TEST(DriveSession, WithoutReconnectAFailedSendLosesTheLinkForGood) {
    Robot robot;
    DriveSession session(robot.drive, robot.Clock(), DriveOptions{.reconnect = false});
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
    EXPECT_FALSE(session.Tick());
    EXPECT_EQ(session.NextDueMs(), std::nullopt);
    session.Leave();
    // Only the first walk ever got out; the lost link neither asks nor tries the stop.
    EXPECT_EQ(robot.Sent(), std::vector<std::string>{CMD_WALK_FORWARD});
    EXPECT_FALSE(robot.link.IsOpen());
}

TEST(DriveSession, StatusValuesAndTheSilentLink) {
    Robot robot({{"Batt_Rest", "64"}, {"Wait", "1"}, {"Pink_Ball", "0"}, {"Distance", "412"}});
    DriveSession session(robot.drive, robot.Clock());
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

    // A robot that falls quiet is marked so once a whole cycle went unanswered, not before,
    // and is not taken for a lost link: nothing opens it again, commands still go out.
    Robot quiet;
    DriveSession silent(quiet.drive, quiet.Clock());
    for (int step = 0; step < 5; ++step)
        silent.PollStep();
    EXPECT_EQ(silent.Link(), LinkState::Open);
    silent.PollStep();
    EXPECT_EQ(silent.Link(), LinkState::Silent);
    EXPECT_EQ(StatusValueText(silent.battery, "%"), "no answer");
    EXPECT_EQ(silent.NextDueMs(), std::nullopt);
    silent.Send(SIT);
    EXPECT_EQ(silent.lastResult, "sent");
    EXPECT_EQ(quiet.Sent().back(), CMD_SIT);
}

// Without hold, a key that comes again within the gap repeats a held key; with hold, a walk
// key is held until no repeat came for the release time, and the other keys keep that rule.
TEST(KeyHold, RepeatsAndReleases) {
    const std::uint64_t gap = KeyHold::HELD_KEY_GAP_MS;
    const struct {
        const DriveCommand* command;
        std::uint64_t atMs;
        bool repeats;
    } plain[] = {
        {&FORWARD, 1000, false},
        {&FORWARD, 1030, true},             // auto-repeat
        {&FORWARD, 1030 + gap - 1, true},   // still within the gap of the last repeat
        {&FORWARD, 1030 + 3 * gap, false},  // let go, then pressed again
        {&LOOK, 1030 + 3 * gap + 5, false}, // another key at once
        {&FORWARD, 1030 + 3 * gap + 10, false},
    };
    KeyHold keys(false, KeyHold::DEFAULT_RELEASE_MS);
    for (const auto& p : plain) {
        EXPECT_EQ(keys.Repeats(*p.command, p.atMs), p.repeats) << p.atMs;
        EXPECT_FALSE(keys.ReleaseAtMs()); // nothing is ever held without hold
    }

    KeyHold hold(true, 300);
    EXPECT_FALSE(hold.Repeats(FORWARD, 0));
    EXPECT_EQ(hold.ReleaseAtMs(), 300u);
    EXPECT_TRUE(hold.Repeats(FORWARD, 250));
    EXPECT_EQ(hold.ReleaseAtMs(), 550u);
    EXPECT_FALSE(hold.Released(549));
    EXPECT_FALSE(hold.Repeats(LOOK, 300)); // a look does not let go of the walk
    EXPECT_TRUE(hold.Repeats(LOOK, 320));
    EXPECT_TRUE(hold.Released(550));
    EXPECT_FALSE(hold.Released(600));          // once
    EXPECT_FALSE(hold.Repeats(FORWARD, 620));  // pressed again after it was let go
    EXPECT_FALSE(hold.Repeats(BACKWARD, 640)); // another walk key at once
    EXPECT_EQ(hold.ReleaseAtMs(), 940u);
    EXPECT_FALSE(hold.Repeats(STOP, 650)); // the stop lets go
    EXPECT_FALSE(hold.ReleaseAtMs());
}

// Up held for 2 s with the terminal's repeats (a delay of 500 ms, then one every 33 ms): one
// walk, then the stop exactly when the release time after the last repeat has passed.
TEST(DriveSession, HoldWalksWhileTheKeyIsHeld) {
    const std::uint64_t release = 700;
    FakeDriveLink link;
    DriveSession session(link, link.Clock(), DriveOptions{.hold = true, .releaseMs = release});
    link.now = 1000;
    std::uint64_t last = 0;
    for (std::uint64_t at = 1000; at <= 3000; at += at == 1000 ? 500 : 33) {
        TickUntil(session, link, at);
        last = link.now;
        session.Press(FORWARD);
    }
    TickUntil(session, link, last + release + 1000);
    ASSERT_EQ(link.Texts(), (std::vector<std::string>{CMD_WALK_FORWARD, CMD_STOP_WALK}));
    EXPECT_EQ(link.sent[0].atMs, 1000u);
    EXPECT_EQ(link.sent[1].atMs, last + release);
    EXPECT_FALSE(session.Walking());
}

TEST(DriveSession, HoldSpaceStopsAtOnceAndAnotherWalkGoesOutAtOnce) {
    FakeDriveLink link;
    DriveSession session(link, link.Clock(), DriveOptions{.hold = true, .releaseMs = 700});
    session.Press(FORWARD); // 0 .. 100
    TickUntil(session, link, 600);
    session.Press(FORWARD); // a repeat: nothing
    TickUntil(session, link, 650);
    session.Press(BACKWARD); // another direction mid-hold
    TickUntil(session, link, 800);
    session.Press(BACKWARD);
    TickUntil(session, link, 900);
    session.Press(STOP); // space mid-hold
    TickUntil(session, link, 5000);
    EXPECT_EQ(link.Texts(),
              (std::vector<std::string>{CMD_WALK_FORWARD, CMD_WALK_BACKWARD, CMD_STOP_WALK}));
    EXPECT_EQ(link.sent[1].atMs, 650u);
    EXPECT_EQ(link.sent[2].atMs, 900u);

    // A walk that no key holds (the pad's) is not stopped by the release of an earlier key.
    FakeDriveLink padded;
    DriveSession both(padded, padded.Clock(), DriveOptions{.hold = true, .releaseMs = 700});
    both.Press(FORWARD);
    TickUntil(both, padded, 300);
    both.SendUnheld(BACKWARD);
    TickUntil(both, padded, 5000);
    EXPECT_EQ(padded.Texts(), (std::vector<std::string>{CMD_WALK_FORWARD, CMD_WALK_BACKWARD}));

    // Without hold the walk goes on after the key is let go.
    FakeDriveLink plain;
    DriveSession walkOn(plain, plain.Clock());
    walkOn.Press(FORWARD);
    TickUntil(walkOn, plain, 5000);
    EXPECT_EQ(plain.Texts(), std::vector<std::string>{CMD_WALK_FORWARD});
}

// The connection ends: nothing goes out, keys are not kept, the link is opened again every
// 2 s until the robot is back; then the status resumes and only new keys go out.
TEST(DriveSession, TheLinkComesBack) {
    FakeDriveLink link;
    DriveSession session(link, link.Clock());
    session.Send(SIT);
    link.up = false;
    link.refusals = 2;
    session.PollStep(); // the question finds the connection ended
    EXPECT_EQ(session.Link(), LinkState::Reconnecting);
    const std::uint64_t lost = link.now;
    EXPECT_EQ(session.NextDueMs(), lost + DriveSession::RECONNECT_PERIOD_MS);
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
    session.PollStep();
    EXPECT_GT(link.queries, asked);
    session.Send(STOP);
    EXPECT_EQ(link.Texts(), (std::vector<std::string>{CMD_SIT, CMD_STOP_WALK}));

    // A send that fails ends the connection as well, and a robot left walking is stopped
    // once the link is back: its key is no longer followed.
    FakeDriveLink walking;
    DriveSession walker(walking, walking.Clock(), DriveOptions{.hold = true});
    walker.Press(FORWARD);
    walking.up = false;
    walker.Press(BACKWARD);
    EXPECT_EQ(walker.Link(), LinkState::Reconnecting);
    EXPECT_EQ(walker.lastResult, "failed: the link is lost");
    TickUntil(walker, walking, 10000);
    EXPECT_EQ(walking.Texts(), (std::vector<std::string>{CMD_WALK_FORWARD, CMD_STOP_WALK}));
    EXPECT_EQ(walking.reopenedAt.size(), 1u);
    walker.Leave();
    EXPECT_EQ(walking.sent.size(), 2u); // stopped already
    EXPECT_TRUE(walking.closed);
}

// Over a scripted robot: a connection that the robot reset or closed reads as ended after a
// command or an unanswered question; a robot that only keeps quiet does not.
TEST(RobotDriveLink, TellsAnEndedConnectionFromAQuietRobot) {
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
                asking ? (robot.drive.Query("Batt_Rest", gone), gone) : !robot.drive.Send(CMD_SIT);
            EXPECT_EQ(ended, c.ended) << c.name << (asking ? " asking" : " sending");
        }
    }
}
