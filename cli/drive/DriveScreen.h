// The full-screen terminal of roxu drive, on curses.
#pragma once

#include "cli/drive/DriveControl.h"

#include <string>

class RoutineRecorder;
class TroupeSessionLink;

// How the screen was left.
struct DriveEnd {
    bool linkLost = false;
    int signal = 0; // the signal that asked it to leave, or 0 for the user's key
    // The user left while the link was being opened again: that attempt still runs on its own
    // thread, on the link and the session, and the program is to end without waiting for it.
    bool attemptLeft = false;
};

// Drives the robots on the open link from the keyboard until the user leaves or a signal asks
// to; the walking stop goes out, the link is closed and the recording, if any, finished
// before it returns, and the terminal is back as it was (see attemptLeft for the one way out
// that leaves the link to itself). Several robots get a row each.
DriveEnd RunDriveScreen(TroupeSessionLink& link, const std::string& addressText,
                        const DriveOptions& options, RoutineRecorder* recorder);
