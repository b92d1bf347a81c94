// A build without curses has only the commands every build has.
#include "cli/BuildOnlyCommands.h"

std::span<const RoxuLinkCommand> BuildOnlyCommands() {
    return {};
}
