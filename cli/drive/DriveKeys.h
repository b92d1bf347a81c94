// The keys of roxu drive and the panel commands they stand for.
#pragma once

#include "cli/drive/DriveSession.h"

// The command behind a key (a curses key code), or nullptr when the key sends nothing.
const DriveCommand* CommandForKey(int key);
