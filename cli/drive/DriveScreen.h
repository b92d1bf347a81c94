// The full-screen terminal of roxu drive, on curses.
#pragma once

#include "cli/drive/DriveSession.h"

#include <string>

class DriveLink;
class DriveRecorder;
class TroupeDriveLink;

// How the screen was left.
struct DriveEnd {
    bool linkLost = false;
    int signal = 0; // the signal that asked it to leave, or 0 for the user's key
};

// Drives the robot on the open link from the keyboard until the user leaves or a signal asks
// to; the walking stop goes out, the link is closed and the recording, if any, finished
// before it returns, and the terminal is back as it was. troupe, for several robots, is link
// itself, whose rows the status area shows.
DriveEnd RunDriveScreen(DriveLink& link, const std::string& addressText,
                        const DriveOptions& options, DriveRecorder* recorder,
                        const TroupeDriveLink* troupe = nullptr);
