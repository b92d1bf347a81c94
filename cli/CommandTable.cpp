// The table of roxu's commands, made from the list in cli/CommandList.h.
#include "cli/RoxuCommand.h"

// Expands the command list twice, first to declare a maker for each entry, then to fill the array
// with them.
#define ROXU_COMMAND(Name) std::unique_ptr<RoxuCommand> MakeRoxu##Name();
#include "cli/CommandList.h"
#undef ROXU_COMMAND

std::vector<std::unique_ptr<RoxuCommand>> MakeRoxuCommands() {
    using Maker = std::unique_ptr<RoxuCommand> (*)();
    static constexpr Maker MAKERS[] = {
#define ROXU_COMMAND(Name) MakeRoxu##Name,
#include "cli/CommandList.h"
#undef ROXU_COMMAND
    };
    std::vector<std::unique_ptr<RoxuCommand>> commands;
    for (Maker make : MAKERS) {
        // A maker may return null, as drive's does without curses; that command is left out.
        if (auto command = make())
            commands.push_back(std::move(command));
    }
    return commands;
}
