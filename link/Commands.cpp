// Building the head and play commands in their fixed-size buffers.
#include "link/Commands.h"

#include <cstdio>

void FormatHeadCommand(char (&buf)[HEAD_COMMAND_SIZE], int pan, int tilt) {
    std::snprintf(buf, sizeof buf, CMD_MOVE_HEAD, pan, tilt);
}

void FormatPlayCommand(char (&buf)[PLAY_COMMAND_SIZE], const char* actionName) {
    std::snprintf(buf, sizeof buf, CMD_PLAY_ACTION, actionName);
}
