// The control panel's command buttons in their tab order (Quit, which sends nothing, left out).
#pragma once

#include "res/ControlPanelIds.h"

namespace testing_support {

// clang-format off
constexpr int PANEL_COMMAND_BUTTONS[] = {
    IDC_WALK_FORWARD, IDC_WALK_FORWARD_LEFT, IDC_WALK_FORWARD_RIGHT,
    IDC_WALK_BACKWARD, IDC_WALK_BACKWARD_LEFT, IDC_WALK_BACKWARD_RIGHT,
    IDC_TURN_LEFT, IDC_TURN_RIGHT, IDC_WALK_STOP,
    IDC_LOOK_UP_LEFT, IDC_LOOK_UP, IDC_LOOK_UP_RIGHT,
    IDC_LOOK_LEFT, IDC_LOOK_CENTRE, IDC_LOOK_RIGHT,
    IDC_LOOK_DOWN_LEFT, IDC_LOOK_DOWN, IDC_LOOK_DOWN_RIGHT,
    IDC_STAND, IDC_SIT, IDC_LIE,
    IDC_PROGRAM_RUN, IDC_PROGRAM_STOP,
};
// clang-format on

} // namespace testing_support
