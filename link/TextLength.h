// The one length rule for a text the robot link sends: a command, a variable's name.
#pragma once

#include <cstddef>
#include <string>

// Empty when text fits; else why not, "WHAT is empty" or "WHAT has N characters; the robot
// link takes at most LONGEST".
std::string TextLengthProblem(const std::string& text, const std::string& what,
                              std::size_t longest);
