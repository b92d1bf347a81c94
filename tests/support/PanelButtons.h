// The control panel's command buttons in their tab order (Quit, which sends nothing, left out),
// each with its resource name, by which tables for the tests name it.
#pragma once

#include "res/ControlPanelIds.h"

#include <array>
#include <cstddef>
#include <string_view>

namespace testing_support {

struct PanelButton {
    int id;
    const char* name;
};

// clang-format off
#define ROXU_PANEL_BUTTON(id) PanelButton{id, #id}
constexpr PanelButton PANEL_COMMAND_BUTTON_NAMES[] = {
    ROXU_PANEL_BUTTON(IDC_WALK_FORWARD), ROXU_PANEL_BUTTON(IDC_WALK_FORWARD_LEFT),
    ROXU_PANEL_BUTTON(IDC_WALK_FORWARD_RIGHT), ROXU_PANEL_BUTTON(IDC_WALK_BACKWARD),
    ROXU_PANEL_BUTTON(IDC_WALK_BACKWARD_LEFT), ROXU_PANEL_BUTTON(IDC_WALK_BACKWARD_RIGHT),
    ROXU_PANEL_BUTTON(IDC_TURN_LEFT), ROXU_PANEL_BUTTON(IDC_TURN_RIGHT),
    ROXU_PANEL_BUTTON(IDC_WALK_STOP),
    ROXU_PANEL_BUTTON(IDC_LOOK_UP_LEFT), ROXU_PANEL_BUTTON(IDC_LOOK_UP),
    ROXU_PANEL_BUTTON(IDC_LOOK_UP_RIGHT),
    ROXU_PANEL_BUTTON(IDC_LOOK_LEFT), ROXU_PANEL_BUTTON(IDC_LOOK_CENTRE),
    ROXU_PANEL_BUTTON(IDC_LOOK_RIGHT),
    ROXU_PANEL_BUTTON(IDC_LOOK_DOWN_LEFT), ROXU_PANEL_BUTTON(IDC_LOOK_DOWN),
    ROXU_PANEL_BUTTON(IDC_LOOK_DOWN_RIGHT),
    ROXU_PANEL_BUTTON(IDC_STAND), ROXU_PANEL_BUTTON(IDC_SIT), ROXU_PANEL_BUTTON(IDC_LIE),
    ROXU_PANEL_BUTTON(IDC_PROGRAM_RUN), ROXU_PANEL_BUTTON(IDC_PROGRAM_STOP),
};
// clang-format on
#undef ROXU_PANEL_BUTTON

// The same buttons' ids alone.
constexpr auto PANEL_COMMAND_BUTTONS = [] {
    std::array<int, std::size(PANEL_COMMAND_BUTTON_NAMES)> ids{};
    for (std::size_t i = 0; i < ids.size(); ++i)
        ids[i] = PANEL_COMMAND_BUTTON_NAMES[i].id;
    return ids;
}();

// The id of the command button with that resource name, or 0 if there is none.
constexpr int PanelButtonId(std::string_view name) {
    for (const PanelButton& b : PANEL_COMMAND_BUTTON_NAMES) {
        if (name == b.name)
            return b.id;
    }
    return 0;
}

} // namespace testing_support
