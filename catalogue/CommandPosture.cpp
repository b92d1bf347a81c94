// The panel's posture buttons and its program button, and where each leaves the robot.
#include "catalogue/CommandPosture.h"

#include "catalogue/Catalogue.h"
#include "link/Commands.h"

namespace {

struct CommandEffect {
    const char* command;
    PostureAfter after;
};

const CommandEffect EFFECTS[] = {
    {CMD_STAND, {PostureAfter::One, POSTURE_STAND}},
    {CMD_SIT, {PostureAfter::One, POSTURE_SIT}},
    {CMD_LIE, {PostureAfter::One, POSTURE_SLEEP}},
    {CMD_RUN, {PostureAfter::Anywhere}},
};

} // namespace

PostureAfter PostureAfterCommand(std::string_view command) {
    for (const CommandEffect& e : EFFECTS) {
        if (command == e.command)
            return e.after;
    }
    return {};
}
