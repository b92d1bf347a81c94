// Commands of roxu that only some builds have; the build picks the file that lists them.
#pragma once

#include "cli/Roxu.h"
#include "link/IpAddress4.h"

#include <ostream>
#include <span>

class CRobotLink;

// A command that takes nothing but the robot's address, and runs on the open link.
struct RoxuLinkCommand {
    const char* name;
    const char* summary;
    const char* details; // for the command's --help, below its options
    // Before the link opens: ROXU_EXIT_DONE, or the status to end with, having said why on err.
    int (*check)(std::ostream& err);
    int (*run)(CRobotLink& link, const IpAddress4& address, std::ostream& err);
};

std::span<const RoxuLinkCommand> BuildOnlyCommands();
