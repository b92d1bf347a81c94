// roxu drive's gamepad: SDL's virtual controller moved in-process, read through the program's
// own pad layer, its commands sent by the session on a virtual clock: each direction and
// button, the dead zone, the centre first, the deadman, a pad unplugged and one plugged in.
#include "platform/Gamepad.h"
#include "cli/drive/DriveControl.h"
#include "cli/drive/GamepadMapper.h"
#include "link/Commands.h"
#include "tests/support/FakeSessionLink.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace {

constexpr std::int16_t FULL = 32767;

// A controller that SDL believes plugged in, moved by the test.
class VirtualPad {
public:
    VirtualPad() {
        m_index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER,
                                            SDL_CONTROLLER_AXIS_MAX, SDL_CONTROLLER_BUTTON_MAX, 0);
        m_joystick = m_index < 0 ? nullptr : SDL_JoystickOpen(m_index);
    }
    ~VirtualPad() { Unplug(); }
    bool Ready() const { return m_joystick != nullptr; }

    void Axis(SDL_GameControllerAxis axis, std::int16_t value) {
        SDL_JoystickSetVirtualAxis(m_joystick, axis, value);
    }
    void Left(std::int16_t x, std::int16_t y) {
        Axis(SDL_CONTROLLER_AXIS_LEFTX, x);
        Axis(SDL_CONTROLLER_AXIS_LEFTY, y);
    }
    void Right(std::int16_t x, std::int16_t y) {
        Axis(SDL_CONTROLLER_AXIS_RIGHTX, x);
        Axis(SDL_CONTROLLER_AXIS_RIGHTY, y);
    }
    // The left stick at an angle (counter-clockwise from the right) and share of its throw.
    void LeftAt(double degrees, double share) {
        const double r = degrees * std::numbers::pi / 180.0;
        Left(static_cast<std::int16_t>(std::lround(std::cos(r) * share * FULL)),
             static_cast<std::int16_t>(std::lround(-std::sin(r) * share * FULL)));
    }
    void Button(SDL_GameControllerButton button, bool down) {
        SDL_JoystickSetVirtualButton(m_joystick, button, down ? 1 : 0);
    }
    void Unplug() {
        if (!m_joystick)
            return;
        SDL_JoystickClose(m_joystick);
        m_joystick = nullptr;
        SDL_JoystickDetachVirtual(m_index);
    }

private:
    int m_index = -1;
    SDL_Joystick* m_joystick = nullptr;
};

using Texts = std::vector<std::string>;

// The pads as roxu drive reads them, feeding one session.
class Gamepad : public ::testing::Test {
protected:
    void SetUp() override {
        pads = plat::OpenGamepads();
        ASSERT_TRUE(pads) << "SDL's game-controller layer did not start";
    }
    void TearDown() override { pads.reset(); }

    // One poll of the pads; the commands that went out for it.
    std::vector<std::string> Step() {
        const std::size_t before = link.sent.size();
        for (const SessionCommand* command : mapper.Update(pads->Poll()))
            control.SendUnheld(*command);
        const Texts all = link.Texts();
        return {all.begin() + static_cast<std::ptrdiff_t>(before), all.end()};
    }
    // Steps until the pad is seen (SDL notices a new device on its next update).
    bool Attach() {
        for (int i = 0; i < 10 && !mapper.Attached(); ++i)
            Step();
        return mapper.Attached();
    }

    std::unique_ptr<plat::Gamepads> pads;
    FakeSessionLink link;
    RobotSession session{link, link.Clock()};
    DriveControl control{session, link.Clock()};
    GamepadMapper mapper{false};
};

} // namespace

TEST_F(Gamepad, NoPadSendsNothing) {
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(Step(), Texts{});
    EXPECT_FALSE(mapper.Attached());
    EXPECT_FALSE(pads->Poll().attached);
}

TEST_F(Gamepad, LeftStickAndDpadWalkTheEightDirections) {
    VirtualPad pad;
    ASSERT_TRUE(pad.Ready()) << SDL_GetError();
    ASSERT_TRUE(Attach());
    EXPECT_FALSE(mapper.Name().empty());
    const struct {
        double degrees;
        std::vector<SDL_GameControllerButton> dpad;
        const char* walk;
    } cases[] = {
        {90, {SDL_CONTROLLER_BUTTON_DPAD_UP}, CMD_WALK_FORWARD},
        {135,
         {SDL_CONTROLLER_BUTTON_DPAD_UP, SDL_CONTROLLER_BUTTON_DPAD_LEFT},
         CMD_WALK_FORWARD_LEFT},
        {45,
         {SDL_CONTROLLER_BUTTON_DPAD_UP, SDL_CONTROLLER_BUTTON_DPAD_RIGHT},
         CMD_WALK_FORWARD_RIGHT},
        {270, {SDL_CONTROLLER_BUTTON_DPAD_DOWN}, CMD_WALK_BACKWARD},
        {225,
         {SDL_CONTROLLER_BUTTON_DPAD_DOWN, SDL_CONTROLLER_BUTTON_DPAD_LEFT},
         CMD_WALK_BACKWARD_LEFT},
        {315,
         {SDL_CONTROLLER_BUTTON_DPAD_DOWN, SDL_CONTROLLER_BUTTON_DPAD_RIGHT},
         CMD_WALK_BACKWARD_RIGHT},
        {180, {SDL_CONTROLLER_BUTTON_DPAD_LEFT}, CMD_TURN_LEFT},
        {0, {SDL_CONTROLLER_BUTTON_DPAD_RIGHT}, CMD_TURN_RIGHT},
    };
    for (const auto& c : cases) {
        pad.LeftAt(c.degrees, 1.0);
        EXPECT_EQ(Step(), Texts{c.walk}) << c.degrees;
        // A stick that wanders inside the direction sends nothing more.
        pad.LeftAt(c.degrees + 15, 0.6);
        EXPECT_EQ(Step(), Texts{}) << c.degrees;
        pad.LeftAt(c.degrees - 20, 0.9);
        EXPECT_EQ(Step(), Texts{}) << c.degrees;
        pad.Left(0, 0);
        EXPECT_EQ(Step(), Texts{CMD_STOP_WALK}) << c.degrees;

        for (SDL_GameControllerButton b : c.dpad)
            pad.Button(b, true);
        EXPECT_EQ(Step(), Texts{c.walk}) << "d-pad " << c.degrees;
        EXPECT_EQ(Step(), Texts{});
        for (SDL_GameControllerButton b : c.dpad)
            pad.Button(b, false);
        EXPECT_EQ(Step(), Texts{CMD_STOP_WALK}) << "d-pad " << c.degrees;
    }
    // From one direction straight to the next: its walk at once, no stop between.
    pad.LeftAt(90, 1.0);
    EXPECT_EQ(Step(), Texts{CMD_WALK_FORWARD});
    pad.LeftAt(135, 1.0);
    EXPECT_EQ(Step(), Texts{CMD_WALK_FORWARD_LEFT});
}

TEST_F(Gamepad, DeadZoneIsAQuarterOfTheThrow) {
    VirtualPad pad;
    ASSERT_TRUE(pad.Ready()) << SDL_GetError();
    ASSERT_TRUE(Attach());
    const struct {
        double degrees, share;
        Texts sent;
    } moves[] = {
        {90, 0.24, {}},
        {30, 0.24, {}},
        {90, 0.26, {CMD_WALK_FORWARD}},
        {0, 0.2, {CMD_STOP_WALK}},
        {30, 0.3, {CMD_WALK_FORWARD_RIGHT}}, // nearer 45 than 0
        {20, 0.3, {CMD_TURN_RIGHT}},         // nearer 0 than 45
    };
    for (const auto& m : moves) {
        pad.LeftAt(m.degrees, m.share);
        EXPECT_EQ(Step(), m.sent) << m.degrees << " at " << m.share;
    }
}

TEST_F(Gamepad, RightStickPointsTheHeadAndButtonsSendOncePerPress) {
    VirtualPad pad;
    ASSERT_TRUE(pad.Ready()) << SDL_GetError();
    ASSERT_TRUE(Attach());
    const struct {
        std::int16_t x, y;
        const char* look;
    } looks[] = {
        {-FULL, -FULL, "PLAY:ACTION:MOVE.HEAD.FAST:60:45"},
        {0, -FULL, "PLAY:ACTION:MOVE.HEAD.FAST:0:45"},
        {FULL, -FULL, "PLAY:ACTION:MOVE.HEAD.FAST:-60:45"},
        {-FULL, 0, "PLAY:ACTION:MOVE.HEAD.FAST:60:0"},
        {FULL, 0, "PLAY:ACTION:MOVE.HEAD.FAST:-60:0"},
        {-FULL, FULL, "PLAY:ACTION:MOVE.HEAD.FAST:60:-45"},
        {0, FULL, "PLAY:ACTION:MOVE.HEAD.FAST:0:-45"},
        {FULL, FULL, "PLAY:ACTION:MOVE.HEAD.FAST:-60:-45"},
    };
    for (const auto& l : looks) {
        pad.Right(l.x, l.y);
        EXPECT_EQ(Step(), Texts{l.look});
        EXPECT_EQ(Step(), Texts{});
        pad.Right(0, 0); // released: back to the centre
        EXPECT_EQ(Step(), Texts{"PLAY:ACTION:MOVE.HEAD.FAST:0:0"});
    }
    const struct {
        SDL_GameControllerButton button;
        const char* command;
    } buttons[] = {
        {SDL_CONTROLLER_BUTTON_A, CMD_STAND},  {SDL_CONTROLLER_BUTTON_B, CMD_SIT},
        {SDL_CONTROLLER_BUTTON_X, CMD_LIE},    {SDL_CONTROLLER_BUTTON_START, CMD_RUN},
        {SDL_CONTROLLER_BUTTON_BACK, CMD_END},
    };
    for (const auto& b : buttons) {
        pad.Button(b.button, true);
        EXPECT_EQ(Step(), Texts{b.command});
        EXPECT_EQ(Step(), Texts{}); // held
        pad.Button(b.button, false);
        EXPECT_EQ(Step(), Texts{});
    }
    // Buttons that do nothing here: Y, the right shoulder.
    pad.Button(SDL_CONTROLLER_BUTTON_Y, true);
    pad.Button(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, true);
    EXPECT_EQ(Step(), Texts{});
}

// A pad that comes deflected does nothing until both sticks were seen in the centre.
TEST_F(Gamepad, NothingMovesBeforeBothSticksWereCentred) {
    VirtualPad pad;
    ASSERT_TRUE(pad.Ready()) << SDL_GetError();
    pad.LeftAt(90, 1.0);
    pad.Right(FULL, 0);
    pad.Button(SDL_CONTROLLER_BUTTON_A, true);
    ASSERT_TRUE(Attach());
    EXPECT_EQ(Step(), Texts{});
    pad.Left(0, 0); // the right stick still deflected
    EXPECT_EQ(Step(), Texts{});
    pad.LeftAt(270, 1.0);
    EXPECT_EQ(Step(), Texts{});
    pad.Left(0, 0);
    pad.Right(0, 0);
    EXPECT_EQ(Step(), Texts{}); // now armed; A was down all along, which is no press
    pad.LeftAt(270, 1.0);
    EXPECT_EQ(Step(), Texts{CMD_WALK_BACKWARD});
    EXPECT_EQ(link.Texts(), Texts{CMD_WALK_BACKWARD});
}

TEST_F(Gamepad, DeadmanNeedsTheLeftShoulderToWalk) {
    GamepadMapper deadman(true);
    mapper = deadman;
    VirtualPad pad;
    ASSERT_TRUE(pad.Ready()) << SDL_GetError();
    ASSERT_TRUE(Attach());
    pad.LeftAt(90, 1.0);
    EXPECT_EQ(Step(), Texts{});
    pad.Right(0, -FULL); // the head needs no deadman
    EXPECT_EQ(Step(), Texts{"PLAY:ACTION:MOVE.HEAD.FAST:0:45"});
    pad.Button(SDL_CONTROLLER_BUTTON_LEFTSHOULDER, true);
    EXPECT_EQ(Step(), Texts{CMD_WALK_FORWARD});
    pad.Button(SDL_CONTROLLER_BUTTON_LEFTSHOULDER, false);
    EXPECT_EQ(Step(), Texts{CMD_STOP_WALK});
    pad.Left(0, 0);
    EXPECT_EQ(Step(), Texts{});
}

TEST_F(Gamepad, UnpluggedWhileWalkingStopsAndAPlugInIsNoticed) {
    {
        VirtualPad pad;
        ASSERT_TRUE(pad.Ready()) << SDL_GetError();
        ASSERT_TRUE(Attach());
        pad.LeftAt(0, 1.0);
        EXPECT_EQ(Step(), Texts{CMD_TURN_RIGHT});
        pad.Unplug();
        EXPECT_EQ(Step(), Texts{CMD_STOP_WALK});
        EXPECT_FALSE(mapper.Attached());
        EXPECT_EQ(Step(), Texts{});
    }
    // Another pad, plugged in during the session, deflected: found, and held back until centred.
    VirtualPad again;
    ASSERT_TRUE(again.Ready()) << SDL_GetError();
    again.LeftAt(90, 1.0);
    ASSERT_TRUE(Attach());
    EXPECT_EQ(Step(), Texts{});
    again.Left(0, 0);
    EXPECT_EQ(Step(), Texts{});
    again.LeftAt(90, 1.0);
    EXPECT_EQ(Step(), Texts{CMD_WALK_FORWARD});
    EXPECT_TRUE(session.Walking());
}
