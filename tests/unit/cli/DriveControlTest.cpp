// roxu drive's keys on the session, on a virtual clock: repeats of a held key, hold to walk
// and its release, Space and another walk in the middle of a hold, the pad's walks.
#include "cli/drive/DriveControl.h"
#include "cli/drive/DriveKeys.h"
#include "link/Commands.h"
#include "tests/support/FakeSessionLink.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const SessionCommand& Named(const char* name) {
    const SessionCommand* command = CommandNamed(name);
    EXPECT_TRUE(command) << name;
    return command ? *command : WalkingStop();
}

const SessionCommand& FORWARD = Named("fwd");
const SessionCommand& BACKWARD = Named("bwd");
const SessionCommand& STOP = Named("stop");
const SessionCommand& LOOK = Named("look up");

// A session and its keys on a fake link's clock.
struct Driven {
    explicit Driven(const DriveOptions& options = {})
        : session(link, link.Clock(), options.reconnect), control(session, link.Clock(), options) {}
    // Runs the timers until the virtual clock reaches ms.
    void TickUntil(std::uint64_t ms) {
        while (link.now < ms) {
            control.Tick();
            ++link.now;
        }
    }
    FakeSessionLink link;
    RobotSession session;
    DriveControl control;
};

} // namespace

// Without hold, a key that comes again within the gap repeats a held key; with hold, a walk
// key is held until no repeat came for the release time, and the other keys keep that rule.
TEST(KeyHold, RepeatsAndReleases) {
    const std::uint64_t gap = KeyHold::HELD_KEY_GAP_MS;
    const struct {
        const SessionCommand* command;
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
TEST(DriveControl, HoldWalksWhileTheKeyIsHeld) {
    const std::uint64_t release = 700;
    Driven d(DriveOptions{.hold = true, .releaseMs = release});
    d.link.now = 1000;
    std::uint64_t last = 0;
    for (std::uint64_t at = 1000; at <= 3000; at += at == 1000 ? 500 : 33) {
        d.TickUntil(at);
        last = d.link.now;
        d.control.Press(FORWARD);
    }
    d.TickUntil(last + release + 1000);
    ASSERT_EQ(d.link.Texts(), (std::vector<std::string>{CMD_WALK_FORWARD, CMD_STOP_WALK}));
    EXPECT_EQ(d.link.sent[0].atMs, 1000u);
    EXPECT_EQ(d.link.sent[1].atMs, last + release);
    EXPECT_FALSE(d.session.Walking());
}

TEST(DriveControl, HoldSpaceStopsAtOnceAndAnotherWalkGoesOutAtOnce) {
    Driven d(DriveOptions{.hold = true, .releaseMs = 700});
    d.control.Press(FORWARD); // 0 .. 100
    d.TickUntil(600);
    d.control.Press(FORWARD); // a repeat: nothing
    d.TickUntil(650);
    d.control.Press(BACKWARD); // another direction mid-hold
    d.TickUntil(800);
    d.control.Press(BACKWARD);
    d.TickUntil(900);
    d.control.Press(STOP); // space mid-hold
    d.TickUntil(5000);
    EXPECT_EQ(d.link.Texts(),
              (std::vector<std::string>{CMD_WALK_FORWARD, CMD_WALK_BACKWARD, CMD_STOP_WALK}));
    EXPECT_EQ(d.link.sent[1].atMs, 650u);
    EXPECT_EQ(d.link.sent[2].atMs, 900u);

    // A walk that no key holds (the pad's) is not stopped by the release of an earlier key.
    Driven padded(DriveOptions{.hold = true, .releaseMs = 700});
    padded.control.Press(FORWARD);
    padded.TickUntil(300);
    padded.control.SendUnheld(BACKWARD);
    padded.TickUntil(5000);
    EXPECT_EQ(padded.link.Texts(), (std::vector<std::string>{CMD_WALK_FORWARD, CMD_WALK_BACKWARD}));

    // Without hold the walk goes on after the key is let go.
    Driven plain;
    plain.control.Press(FORWARD);
    plain.TickUntil(5000);
    EXPECT_EQ(plain.link.Texts(), std::vector<std::string>{CMD_WALK_FORWARD});

    // A held key is let go with the link: once it is back, the robot is stopped once and the
    // old key's release sends nothing more.
    Driven lost(DriveOptions{.hold = true});
    lost.control.Press(FORWARD);
    lost.link.up = false;
    lost.control.Press(BACKWARD);
    EXPECT_EQ(lost.session.Link(), LinkState::Reconnecting);
    lost.TickUntil(10000);
    EXPECT_EQ(lost.link.Texts(), (std::vector<std::string>{CMD_WALK_FORWARD, CMD_STOP_WALK}));
}
