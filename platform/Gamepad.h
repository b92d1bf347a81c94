// Game controllers, read the same way whatever their make: two sticks, the d-pad and the
// face, menu and shoulder buttons of the first one attached.
#pragma once

#include <bitset>
#include <cstdint>
#include <memory>
#include <string>

namespace plat {

enum class PadButton { A, B, X, Back, Start, LeftShoulder, Up, Down, Left, Right, Count };

// A stick's axis runs from -32768 to 32767; y grows downwards.
constexpr int PAD_AXIS_MAX = 32767;

struct PadState {
    bool attached = false;
    std::string name;
    std::int16_t leftX = 0, leftY = 0, rightX = 0, rightY = 0;
    std::bitset<static_cast<std::size_t>(PadButton::Count)> buttons;

    bool Pressed(PadButton b) const { return buttons.test(static_cast<std::size_t>(b)); }
};

class Gamepads {
public:
    virtual ~Gamepads() = default;
    // The first attached controller as it is now; a controller plugged in since the last
    // call is found, one unplugged is let go.
    virtual PadState Poll() = 0;
};

// The system's game-controller layer, or nullptr where there is none (not installed, or it
// does not start): then there are simply no pads. Needs no display and catches no signals.
std::unique_ptr<Gamepads> OpenGamepads();

} // namespace plat
