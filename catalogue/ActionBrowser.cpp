// The action browser's texts: the items of the action list and the play command.
#include "catalogue/ActionBrowser.h"

#include <cstdio>

namespace {

// The robot's play command; the action's name follows the keyword.
constexpr const char* CMD_PLAY_ACTION = "PLAY ACTION %s";

} // namespace

void BuildItemText(char (&text)[ITEM_TEXT_SIZE], const ActionEntry& row, int selected) {
    const char* prefix = row.toPosture != selected ? POS_CHANGE_PREFIX : "";
    std::snprintf(text, sizeof text, "%s%s", prefix, row.name);
}

void BuildPlayCommand(char (&command)[PLAY_COMMAND_SIZE], const ActionEntry& row) {
    std::snprintf(command, sizeof command, CMD_PLAY_ACTION, row.name);
}
