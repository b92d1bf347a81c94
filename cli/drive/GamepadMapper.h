// What a game controller asks of the robot: the left stick or the d-pad walks in the eight
// directions of the keys, the right stick points the head, A B X set the posture, Start and
// Back run and end the stored program. Each change sends once; staying put sends nothing.
#pragma once

#include "platform/Gamepad.h"
#include "robots/RobotSession.h"

#include <vector>

class GamepadMapper {
public:
    // A stick nearer its centre than this share of its throw is in the centre.
    static constexpr double DEAD_ZONE = 0.25;

    // deadman: walking needs the left shoulder button held; letting go of it stops.
    explicit GamepadMapper(bool deadman) : m_deadman(deadman) {}

    // The commands the pad's state asks for since the last one, in order. A pad sends
    // nothing until both its sticks have been seen in the centre; one that goes away while
    // walking sends the walking stop.
    std::vector<const SessionCommand*> Update(const plat::PadState& pad);

    bool Attached() const { return m_attached; }
    const std::string& Name() const { return m_name; }

private:
    bool m_deadman;
    bool m_attached = false;
    bool m_armed = false;
    std::string m_name;
    const SessionCommand* m_walk = nullptr; // the walk that went out, until its stop
    const SessionCommand* m_look = nullptr; // where the head was sent, or nullptr for the centre
    plat::PadState m_last;
};
