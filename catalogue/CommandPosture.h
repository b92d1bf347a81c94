// The posture each of the panel's commands leaves the robot in, as the catalogue numbers them.
#pragma once

#include <string_view>

// What a command does to the robot's posture.
struct PostureAfter {
    enum Kind {
        Kept,     // it stays as it was
        One,      // it ends in posture
        Anywhere, // it may end in any posture (the stored program)
    } kind = Kept;
    int posture = -1; // for One
};

PostureAfter PostureAfterCommand(std::string_view command);
