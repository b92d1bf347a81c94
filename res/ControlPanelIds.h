// Resource numbers of the control panel: dialog 133, its controls and icon 100.
#pragma once

// Numbers that tie a control's row in the panel's template to its row in the accessible texts.
// They are unique within the panel, but some recur in the address dialog, so a number identifies a
// control only together with its dialog.
constexpr int IDD_CONTROL_PANEL = 133;
constexpr int IDI_ROBOT = 100;

// Walk group
constexpr int IDC_WALK_FORWARD = 1000;
constexpr int IDC_WALK_STOP = 1001;
constexpr int IDC_WALK_BACKWARD = 1002;
constexpr int IDC_TURN_RIGHT = 1003;
constexpr int IDC_TURN_LEFT = 1004;
// The diagonals do not follow on from 1000 to 1004, so a range test cannot pick out the Walk
// group.
constexpr int IDC_WALK_FORWARD_LEFT = 1009;
constexpr int IDC_WALK_FORWARD_RIGHT = 1010;
constexpr int IDC_WALK_BACKWARD_LEFT = 1025;
constexpr int IDC_WALK_BACKWARD_RIGHT = 1026;
// Look group
constexpr int IDC_LOOK_UP_LEFT = 1016;
constexpr int IDC_LOOK_UP = 1017;
constexpr int IDC_LOOK_UP_RIGHT = 1018;
constexpr int IDC_LOOK_LEFT = 1019;
// The Look numbers run row by row from the upper left: the centre, row 1 and column 1 counted from
// 0, is 1016 + 3 + 1 = 1020.
constexpr int IDC_LOOK_CENTRE = 1020;
constexpr int IDC_LOOK_RIGHT = 1021;
constexpr int IDC_LOOK_DOWN_LEFT = 1022;
constexpr int IDC_LOOK_DOWN = 1023;
constexpr int IDC_LOOK_DOWN_RIGHT = 1024;
// Postures, program, quit
constexpr int IDC_QUIT = 1005;
constexpr int IDC_SIT = 1006;
constexpr int IDC_LIE = 1007;
constexpr int IDC_STAND = 1008;
constexpr int IDC_PROGRAM_RUN = 1027;
constexpr int IDC_PROGRAM_STOP = 1028;
// Status fields
constexpr int IDC_STATUS_LINE = 1015;
constexpr int IDC_DISTANCE = 1030;
constexpr int IDC_PINK_BALL = 1031;
constexpr int IDC_BONE = 1032;
constexpr int IDC_CLIFF_DISTANCE = 1033;
// Action browser
constexpr int IDC_ACTION_LIST = 1038;
constexpr int IDC_START_POSTURE = 1039;
