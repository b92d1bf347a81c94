// The panel's commands by the short names roxu send takes.
#pragma once

#include <string>
#include <vector>

// Turns words such as "fwd", "look up-left", "stand" into the command texts the panel's
// buttons send, in order. False with error set at the first word that names no command.
bool TranslateCommands(const std::vector<std::string>& words, std::vector<std::string>& texts,
                       std::string& error);

// The names, for help texts: "fwd, bwd, ..." and the directions of look.
std::string CommandNames();
std::string LookDirections();
