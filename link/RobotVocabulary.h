// The robot's words for its variables and its questions: what the panel, roxu and the tests
// ask for, and what a question without an answer gives.
#pragma once

// A question: this text, then the variable's name; the robot echoes it and sends the value.
constexpr char QUERY_COMMAND_PREFIX[] = "PRINT:%d:";

// The model check's variable, and the one model this program drives.
constexpr const char* MODEL_VARIABLE = "RoxuType";
constexpr int SUPPORTED_MODEL = 7;

// The variables the status cycle asks for.
constexpr const char* VAR_BATTERY = "Batt_Rest";             // battery level in %
constexpr const char* VAR_BUSY = "Wait";                     // above 0 while the robot performs
constexpr const char* VAR_PINK_BALL = "Pink_Ball";           // not 0 while it sees its pink ball
constexpr const char* VAR_BONE = "ROXUNE";                   // not 0 while it sees its bone
constexpr const char* VAR_DISTANCE = "Distance";             // mm
constexpr const char* VAR_CLIFF_DISTANCE = "Distance_Cliff"; // mm

// -1 is what a failed question returns; a real -1 reads the same and is never shown.
constexpr int NO_ANSWER = -1;
