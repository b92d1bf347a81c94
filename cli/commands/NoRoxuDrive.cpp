// A build without curses goes without roxu drive.
#include "cli/RoxuCommand.h"

std::unique_ptr<RoxuCommand> MakeRoxuDrive() {
    return nullptr;
}
