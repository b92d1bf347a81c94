// roxu drive as a command of roxu, where the build has curses.
#include "app/AddressText.h"
#include "cli/BuildOnlyCommands.h"
#include "cli/drive/DriveScreen.h"
#include "cli/drive/RobotDriveLink.h"

#include <csignal>
#include <unistd.h>

namespace {

int CheckDrive(std::ostream& err) {
    if (isatty(STDIN_FILENO) && isatty(STDOUT_FILENO))
        return ROXU_EXIT_DONE;
    err << "roxu: drive needs a terminal to read keys from and draw on\n";
    return ROXU_EXIT_USAGE;
}

int RunDrive(CRobotLink& link, const IpAddress4& address, std::ostream&) {
    char text[ADDRESS_TEXT_SIZE];
    FormatAddress(address, text);
    RobotDriveLink drive(link, address);
    const DriveEnd end = RunDriveScreen(drive, text, DriveOptions{}, nullptr);
    // A signal that asked to leave ends the program as that signal would have, now that the
    // robot is stopped and the terminal is back.
    if (end.signal)
        std::raise(end.signal);
    return end.linkLost ? ROXU_EXIT_NO_ANSWER : ROXU_EXIT_DONE;
}

const RoxuLinkCommand COMMANDS[] = {
    {"drive", "the robot from the keyboard, full screen, with its status kept up to date",
     "Keys:\n"
     "  arrows        walk forward, back; turn left, right\n"
     "  q e z c       walk forward-left, forward-right, back-left, back-right\n"
     "  space         stop walking\n"
     "  u i o j k l m , .  point the head as the keys lie (k centre)\n"
     "  1 2 3         stand, sit, lie\n"
     "  r x           run, end the stored program\n"
     "  p             play an action by name (Tab completes)\n"
     "  ?             show the keys\n"
     "  Escape Ctrl-C leave, stopping a walk first",
     CheckDrive, RunDrive},
};

} // namespace

std::span<const RoxuLinkCommand> BuildOnlyCommands() {
    return COMMANDS;
}
