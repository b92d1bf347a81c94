// The full-screen terminal of roxu drive, on curses.
#pragma once

#include "cli/drive/DriveControl.h"
#include "robots/Troupe.h"

#include <functional>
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
    bool notOpened = false; // the robots' links did not all open, or the user left before
    std::string error;      // what kept drive from starting once the links were open
};

// The first opening of the robots' links, made inside the screen so that the screen stands at
// once and shows how far the opening has got.
struct DriveOpening {
    // Opens every robot, telling each step; true when every one opened. It runs on a thread of
    // its own, as every later opening does.
    std::function<bool(const TroupeOpenProgress& progress)> open;
    // What the screen says while robots are being opened, for the furthest attempt so far (0
    // while connecting).
    std::function<std::string(int attempt)> text;
    // Once every robot is open, on the screen's thread: what keeps drive from going on, or "".
    std::function<std::string()> opened;
};

// Opens the robots' links (opening) and drives them from the keyboard until the user leaves or a
// signal asks to; the walking stop goes out, the link is closed and the recording, if any, finished
// before it returns, and the terminal is back as it was (see attemptLeft for the one way out
// that leaves the link to itself). Several robots get a row each.
DriveEnd RunDriveScreen(TroupeSessionLink& link, const std::string& addressText,
                        const DriveOptions& options, RoutineRecorder* recorder,
                        const DriveOpening& opening);
