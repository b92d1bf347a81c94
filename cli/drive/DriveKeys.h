// The keys of roxu drive and the panel commands they stand for.
#pragma once

#include "cli/drive/DriveSession.h"

#include <string>

// The command behind a key (a curses key code), or nullptr when the key sends nothing.
const DriveCommand* CommandForKey(int key);
// The command of roxu send's name ("fwd", "look up-left"), or nullptr.
const DriveCommand* CommandNamed(const std::string& name);
