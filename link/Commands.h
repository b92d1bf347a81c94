// The command vocabulary the panel sends to the robot, and how the built commands are made.
#pragma once

constexpr const char* CMD_WALK_FORWARD = "PLAY:ACTION:WALK:0:10000";
constexpr const char* CMD_WALK_FORWARD_LEFT = "PLAY:ACTION:WALK:45:10000";
constexpr const char* CMD_WALK_FORWARD_RIGHT = "PLAY:ACTION:WALK:-45:10000";
constexpr const char* CMD_WALK_BACKWARD_LEFT = "PLAY:ACTION:WALK:135:10000";
constexpr const char* CMD_WALK_BACKWARD_RIGHT = "PLAY:ACTION:WALK:-135:10000";
constexpr const char* CMD_WALK_BACKWARD = "PLAY:ACTION:WALK:-180:10000";
constexpr const char* CMD_TURN_LEFT = "PLAY:ACTION:TURN:10000";
constexpr const char* CMD_TURN_RIGHT = "PLAY:ACTION:TURN:-10000";
constexpr const char* CMD_STOP_WALK = "PLAY:ACTION:STOP_WALK";
constexpr const char* CMD_STAND = "PLAY:ACTION:STAND";
constexpr const char* CMD_SIT = "PLAY:ACTION:SIT";
constexpr const char* CMD_LIE = "PLAY:ACTION:LIE";
constexpr const char* CMD_MOVE_HEAD = "PLAY:ACTION:MOVE.HEAD.FAST:%d:%d"; // pan, then tilt
constexpr const char* CMD_RUN = "RUN";
constexpr const char* CMD_END = "END";
constexpr const char* CMD_PLAY_ACTION = "PLAY ACTION %s"; // an action name of the catalogue

constexpr int HEAD_COMMAND_SIZE = 64;
constexpr int PLAY_COMMAND_SIZE = 128;

// Head positions: pan positive to the left, tilt positive upwards.
constexpr int HEAD_PAN_LEFT = 60;
constexpr int HEAD_PAN_CENTRE = 0;
constexpr int HEAD_PAN_RIGHT = -60;
constexpr int HEAD_TILT_UP = 45;
constexpr int HEAD_TILT_LEVEL = 0;
constexpr int HEAD_TILT_DOWN = -45;

// Fill CMD_MOVE_HEAD / CMD_PLAY_ACTION into a buffer of the size above (text cut to fit).
void FormatHeadCommand(char (&buf)[HEAD_COMMAND_SIZE], int pan, int tilt);
void FormatPlayCommand(char (&buf)[PLAY_COMMAND_SIZE], const char* actionName);
