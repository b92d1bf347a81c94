// The short names of the panel's buttons: the walk group, the look grid, postures, program.
#include "robots/Vocabulary.h"

#include "link/Commands.h"
#include "link/Join.h"

namespace {

struct Named {
    const char* name;
    const char* text;
};

const Named COMMANDS[] = {
    {"fwd", CMD_WALK_FORWARD},
    {"bwd", CMD_WALK_BACKWARD},
    {"fl", CMD_WALK_FORWARD_LEFT},
    {"fr", CMD_WALK_FORWARD_RIGHT},
    {"bl", CMD_WALK_BACKWARD_LEFT},
    {"br", CMD_WALK_BACKWARD_RIGHT},
    {"left", CMD_TURN_LEFT},
    {"right", CMD_TURN_RIGHT},
    {"stop", CMD_STOP_WALK},
    {"stand", CMD_STAND},
    {"sit", CMD_SIT},
    {"lie", CMD_LIE},
    {"run", CMD_RUN},
    {"end", CMD_END},
};

constexpr const char* LOOK = "look";

struct Direction {
    const char* name;
    int pan;
    int tilt;
};

const Direction DIRECTIONS[] = {
    {"up-left", HEAD_PAN_LEFT, HEAD_TILT_UP},       {"up", HEAD_PAN_CENTRE, HEAD_TILT_UP},
    {"up-right", HEAD_PAN_RIGHT, HEAD_TILT_UP},     {"left", HEAD_PAN_LEFT, HEAD_TILT_LEVEL},
    {"centre", HEAD_PAN_CENTRE, HEAD_TILT_LEVEL},   {"right", HEAD_PAN_RIGHT, HEAD_TILT_LEVEL},
    {"down-left", HEAD_PAN_LEFT, HEAD_TILT_DOWN},   {"down", HEAD_PAN_CENTRE, HEAD_TILT_DOWN},
    {"down-right", HEAD_PAN_RIGHT, HEAD_TILT_DOWN},
};

} // namespace

bool TranslateCommands(const std::vector<std::string>& words, std::vector<std::string>& texts,
                       std::string& error) {
    std::vector<std::string> result;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        if (word == LOOK) {
            if (i + 1 == words.size()) {
                error = "look needs a direction: " + LookDirections();
                return false;
            }
            const std::string& where = words[++i];
            const Direction* found = nullptr;
            for (const Direction& d : DIRECTIONS) {
                if (where == d.name)
                    found = &d;
            }
            if (!found) {
                error = "look " + where + ": no such direction; one of " + LookDirections();
                return false;
            }
            char text[HEAD_COMMAND_SIZE];
            FormatHeadCommand(text, found->pan, found->tilt);
            result.emplace_back(text);
            continue;
        }
        const Named* found = nullptr;
        for (const Named& c : COMMANDS) {
            if (word == c.name)
                found = &c;
        }
        if (!found) {
            error = word + ": no such command; one of " + CommandNames() + ", look DIRECTION";
            return false;
        }
        result.emplace_back(found->text);
    }
    texts = std::move(result);
    return true;
}

std::string CommandNames() {
    return JoinNames(COMMANDS, ", ");
}

std::string LookDirections() {
    return JoinNames(DIRECTIONS, "|");
}
