// One step of the panel's status poll cycle: six ticks, six questions, five fields.
#pragma once

#include "link/RobotVocabulary.h"

#include <functional>

// The poll step needs only a way to ask the robot and a way to set a field's text.
using StatusQuery = std::function<int(const char* variable)>;
using StatusFieldSetter = std::function<void(int controlId, const char* text)>;

constexpr unsigned STATUS_TIMER_ID = 1;
constexpr unsigned STATUS_TIMER_PERIOD_MS = 500;
constexpr unsigned STATUS_CYCLE_STEPS = 6;
constexpr int STATUS_TEXT_SIZE = 64;

// Runs the step named by phase and moves phase on (0..5, then 0 again).
void RunStatusPollStep(int& phase, const StatusQuery& query, const StatusFieldSetter& setText);
