// One row of the action table: an action the robot can play and the postures around it.
#pragma once

#include <cstdint>

struct ActionEntry {
    std::int32_t fromPosture; // posture index in which the action starts
    std::int32_t toPosture;   // posture index in which the action leaves the robot
    std::uint32_t mask;       // kept with the row; nothing in the program reads it
    const char* name;         // the name the play command carries to the robot
};
