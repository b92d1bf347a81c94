// The keys of roxu drive and the panel commands they stand for.
#pragma once

#include "robots/RobotSession.h"

#include <string>

// The command behind a key (a curses key code), or nullptr when the key sends nothing.
const SessionCommand* CommandForKey(int key);
// The command of roxu send's name ("fwd", "look up-left"), or nullptr.
const SessionCommand* CommandNamed(const std::string& name);
