// The pad's sticks and buttons to the commands of the keys, by roxu send's names.
#include "cli/drive/GamepadMapper.h"

#include "cli/drive/DriveKeys.h"

#include <cmath>
#include <numbers>

namespace {

using plat::PadButton;

// The eight directions, counter-clockwise from the right, as the walk and look names.
constexpr const char* WALKS[8] = {"right", "fr", "fwd", "fl", "left", "bl", "bwd", "br"};
constexpr const char* LOOKS[8] = {"look right", "look up-right",  "look up",   "look up-left",
                                  "look left",  "look down-left", "look down", "look down-right"};
constexpr const char* LOOK_CENTRE = "look centre";
constexpr int NO_DIRECTION = -1;
constexpr double SECTOR_DEGREES = 45.0;

// The nearest of the eight directions (0 right, 2 up, ...), or NO_DIRECTION in the centre.
int StickDirection(std::int16_t x, std::int16_t y) {
    const double right = x / static_cast<double>(plat::PAD_AXIS_MAX);
    const double up = -y / static_cast<double>(plat::PAD_AXIS_MAX);
    if (std::hypot(right, up) < GamepadMapper::DEAD_ZONE)
        return NO_DIRECTION;
    const double degrees = std::atan2(up, right) * 180.0 / std::numbers::pi;
    const int sector = static_cast<int>(std::lround(degrees / SECTOR_DEGREES));
    return (sector % 8 + 8) % 8;
}

// The d-pad's direction, or NO_DIRECTION when none of its buttons is down.
int PadDirection(const plat::PadState& pad) {
    const int x = (pad.Pressed(PadButton::Right) ? 1 : 0) - (pad.Pressed(PadButton::Left) ? 1 : 0);
    const int y = (pad.Pressed(PadButton::Up) ? 1 : 0) - (pad.Pressed(PadButton::Down) ? 1 : 0);
    if (x == 0 && y == 0)
        return NO_DIRECTION;
    return StickDirection(static_cast<std::int16_t>(x * plat::PAD_AXIS_MAX),
                          static_cast<std::int16_t>(-y * plat::PAD_AXIS_MAX));
}

struct ButtonCommand {
    PadButton button;
    const char* name;
};

const ButtonCommand BUTTONS[] = {
    {PadButton::A, "stand"},   {PadButton::B, "sit"},    {PadButton::X, "lie"},
    {PadButton::Start, "run"}, {PadButton::Back, "end"},
};

} // namespace

std::vector<const SessionCommand*> GamepadMapper::Update(const plat::PadState& pad) {
    std::vector<const SessionCommand*> out;
    if (!pad.attached) {
        if (m_attached && m_walk)
            out.push_back(CommandNamed("stop"));
        m_attached = m_armed = false;
        m_walk = m_look = nullptr;
        m_name.clear();
        return out;
    }
    if (!m_attached) {
        m_attached = true;
        m_name = pad.name;
    }
    const int pressed = PadDirection(pad);
    const int walk = pressed != NO_DIRECTION ? pressed : StickDirection(pad.leftX, pad.leftY);
    const int look = StickDirection(pad.rightX, pad.rightY);
    if (!m_armed) {
        // Buttons held at this moment count as pressed before: only a new press sends.
        m_last = pad;
        m_armed = walk == NO_DIRECTION && look == NO_DIRECTION;
        return out;
    }

    const bool mayWalk = !m_deadman || pad.Pressed(PadButton::LeftShoulder);
    const SessionCommand* wanted =
        walk == NO_DIRECTION || !mayWalk ? nullptr : CommandNamed(WALKS[walk]);
    if (wanted != m_walk) {
        out.push_back(wanted ? wanted : CommandNamed("stop"));
        m_walk = wanted;
    }
    const SessionCommand* head = look == NO_DIRECTION ? nullptr : CommandNamed(LOOKS[look]);
    if (head != m_look) {
        out.push_back(head ? head : CommandNamed(LOOK_CENTRE));
        m_look = head;
    }
    for (const ButtonCommand& b : BUTTONS) {
        if (pad.Pressed(b.button) && !m_last.Pressed(b.button))
            out.push_back(CommandNamed(b.name));
    }
    m_last = pad;
    return out;
}
