// The full-screen terminal of roxu drive, on curses.
#pragma once

#include <string>

class CRobotLink;

// How the screen was left.
struct DriveEnd {
    bool linkLost = false;
    int signal = 0; // the signal that asked it to leave, or 0 for the user's key
};

// Drives the robot on the open link from the keyboard until the user leaves or a signal asks
// to; the walking stop goes out and the link is closed before it returns, and the terminal is
// back as it was.
DriveEnd RunDriveScreen(CRobotLink& link, const std::string& addressText);
