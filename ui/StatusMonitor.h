// One step of the panel's status poll cycle: six ticks, six questions, five fields.
#pragma once

#include <functional>

// The poll step needs only a way to ask the robot and a way to set a field's text.
using StatusQuery = std::function<int(const char* variable)>;
using StatusFieldSetter = std::function<void(int controlId, const char* text)>;

// The robot's variables the status cycle asks for.
constexpr const char* VAR_BATTERY = "Batt_Rest";             // battery level in %
constexpr const char* VAR_BUSY = "Wait";                     // above 0 while the robot performs
constexpr const char* VAR_PINK_BALL = "Pink_Ball";           // not 0 while it sees its pink ball
constexpr const char* VAR_BONE = "ROXUNE";                   // not 0 while it sees its bone
constexpr const char* VAR_DISTANCE = "Distance";             // mm
constexpr const char* VAR_CLIFF_DISTANCE = "Distance_Cliff"; // mm

// -1 is what a failed question returns; a real -1 reads the same and is never shown.
constexpr int NO_ANSWER = -1;

constexpr unsigned STATUS_TIMER_ID = 1;
constexpr unsigned STATUS_TIMER_PERIOD_MS = 500;
constexpr int STATUS_TEXT_SIZE = 64;

// Runs the step named by phase and moves phase on (0..5, then 0 again).
void RunStatusPollStep(int& phase, const StatusQuery& query, const StatusFieldSetter& setText);
