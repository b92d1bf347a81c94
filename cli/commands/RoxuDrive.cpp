// roxu drive: the robot from the keyboard on a full terminal screen, where the build has curses.
#include "cli/RoxuCommand.h"
#include "cli/drive/DriveScreen.h"
#include "cli/drive/RobotDriveLink.h"

#include <csignal>
#include <unistd.h>

namespace {

class RoxuDrive final : public RoxuCommand {
public:
    RoxuDrive()
        : RoxuCommand("drive",
                      "the robot from the keyboard, full screen, with its status kept up to date") {
    }

    std::string Footer() const override {
        return "Keys:\n"
               "  arrows        walk forward, back; turn left, right\n"
               "  q e z c       walk forward-left, forward-right, back-left, back-right\n"
               "  space         stop walking\n"
               "  u i o j k l m , .  point the head as the keys lie (k centre)\n"
               "  1 2 3         stand, sit, lie\n"
               "  r x           run, end the stored program\n"
               "  p             play an action by name (Tab completes)\n"
               "  ?             show the keys\n"
               "  Escape Ctrl-C leave, stopping a walk first";
    }

    int Check(CommandRun& r) override {
        if (isatty(STDIN_FILENO) && isatty(STDOUT_FILENO))
            return ROXU_EXIT_DONE;
        return r.Usage("drive needs a terminal to read keys from and draw on");
    }

    int Run(CommandRun& r) override {
        RobotDriveLink drive(r.link, r.address);
        const DriveEnd end = RunDriveScreen(drive, r.AddressText(), DriveOptions{}, nullptr);
        // A signal that asked to leave ends the program as that signal would have, now that the
        // robot is stopped and the terminal is back.
        if (end.signal)
            std::raise(end.signal);
        return end.linkLost ? ROXU_EXIT_NO_ANSWER : ROXU_EXIT_DONE;
    }
};

} // namespace

std::unique_ptr<RoxuCommand> MakeRoxuDrive() {
    return std::make_unique<RoxuDrive>();
}
