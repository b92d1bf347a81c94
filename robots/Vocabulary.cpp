// The short names of the panel's buttons: the walk group, the look grid, postures, program.
#include "robots/Vocabulary.h"

#include "link/Commands.h"
#include "link/Join.h"

#include <cctype>

namespace {

// Two constant tables, one of plain commands and one of head directions, are merged into a single
// list when NamedCommands is first called, and both searches by name run over that list.
// FindNamedCommand compares exactly, while FindCommandWord first lowers the case and swaps a
// direction's alias for its full name. TranslateCommands looks up word after word through
// FindCommandWord, joining look with the word behind it, and its error messages take their choices
// from the same tables.
struct Named {
    const char* name;
    const char* text;
    CommandGroup group;
    const char* label; // nullptr: the name
};

// The order here is also that of NamedCommands and of the help text. HEAD_AFTER counts the nine
// entries up to stop, so it has to change when a walk is added or removed.
const Named COMMANDS[] = {
    {"fwd", CMD_WALK_FORWARD, CommandGroup::Walk, nullptr},
    {"bwd", CMD_WALK_BACKWARD, CommandGroup::Walk, nullptr},
    {"fl", CMD_WALK_FORWARD_LEFT, CommandGroup::Walk, nullptr},
    {"fr", CMD_WALK_FORWARD_RIGHT, CommandGroup::Walk, nullptr},
    {"bl", CMD_WALK_BACKWARD_LEFT, CommandGroup::Walk, nullptr},
    {"br", CMD_WALK_BACKWARD_RIGHT, CommandGroup::Walk, nullptr},
    {"left", CMD_TURN_LEFT, CommandGroup::Walk, "turn left"},
    {"right", CMD_TURN_RIGHT, CommandGroup::Walk, "turn right"},
    {"stop", CMD_STOP_WALK, CommandGroup::Stop, nullptr},
    {"stand", CMD_STAND, CommandGroup::Posture, nullptr},
    {"sit", CMD_SIT, CommandGroup::Posture, nullptr},
    {"lie", CMD_LIE, CommandGroup::Posture, nullptr},
    {"run", CMD_RUN, CommandGroup::Program, nullptr},
    {"end", CMD_END, CommandGroup::Program, nullptr},
};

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

// Other words for the head's directions: the panel's button names, and the other spelling.
struct Alias {
    const char* name;
    const char* direction;
};

// The names must be lower case, because the typed text is lowered before it is compared.
const Alias DIRECTION_ALIASES[] = {
    {"center", "centre"}, {"cent", "centre"}, {"ul", "up-left"},
    {"ur", "up-right"},   {"l", "left"},      {"r", "right"},
    {"dl", "down-left"},  {"dwn", "down"},    {"dr", "down-right"},
};

std::string Lowered(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

constexpr const char* SEND_WORD = "send";
// Where the head grid stands among the buttons: after the stop.
constexpr std::size_t HEAD_AFTER = 9;

NamedCommand Make(const Named& c) {
    return {c.name, c.label ? c.label : c.name, c.text, c.group};
}

NamedCommand Make(const Direction& d) {
    char text[HEAD_COMMAND_SIZE];
    FormatHeadCommand(text, d.pan, d.tilt);
    const std::string name = std::string(LOOK_WORD) + " " + d.name;
    return {name, name, text, CommandGroup::Head};
}

} // namespace

std::string NamedCommand::Step() const {
    // Head names already begin with look, so only the others need a word in front.
    return group == CommandGroup::Head ? name : std::string(SEND_WORD) + " " + name;
}

const std::vector<NamedCommand>& NamedCommands() {
    // Built once and not changed afterwards, so the pointers that the searches return stay valid.
    static const std::vector<NamedCommand> table = [] {
        std::vector<NamedCommand> all;
        for (std::size_t i = 0; i < std::size(COMMANDS); ++i) {
            // Index 9 is stand: the nine directions go in before it at positions 9 to 17, and
            // stand itself lands at 18.
            if (i == HEAD_AFTER) {
                for (const Direction& d : DIRECTIONS)
                    all.push_back(Make(d));
            }
            all.push_back(Make(COMMANDS[i]));
        }
        return all;
    }();
    return table;
}

const NamedCommand* FindNamedCommand(const std::string& name) {
    for (const NamedCommand& c : NamedCommands()) {
        if (c.name == name)
            return &c;
    }
    return nullptr;
}

const NamedCommand* FindCommandWord(const std::string& name) {
    // Upper or lower case alike; the walk buttons' names ("Fwd", "FL") are the names already.
    std::string wanted = Lowered(name);
    const std::string look = std::string(LOOK_WORD) + " ";
    if (wanted.rfind(look, 0) == 0) {
        // "look UL" has been lowered to "look ul", matches ul and becomes "look up-left". The loop
        // runs on after a match, so no alias may equal a full direction name, or the result could
        // be replaced again.
        for (const Alias& alias : DIRECTION_ALIASES) {
            if (wanted.substr(look.size()) == alias.name)
                wanted = look + alias.direction;
        }
    }
    for (const NamedCommand& c : NamedCommands()) {
        if (c.name == wanted)
            return &c;
    }
    return nullptr;
}

bool TranslateCommands(const std::vector<std::string>& words, std::vector<std::string>& texts,
                       std::string& error) {
    // Collected apart, so that texts keeps its old content when a word fails.
    std::vector<std::string> result;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        if (Lowered(word) == LOOK_WORD) {
            if (i + 1 == words.size()) {
                error = std::string(LOOK_WORD) + " needs a direction: " + LookDirections();
                return false;
            }
            // Uses up the direction's word as well: look, UL, stand gives two texts, and the loop
            // goes on at stand.
            const std::string& where = words[++i];
            const NamedCommand* found = FindCommandWord(std::string(LOOK_WORD) + " " + where);
            if (!found) {
                error = std::string(LOOK_WORD) + " " + where + ": no such direction; one of " +
                        LookDirections();
                return false;
            }
            result.push_back(found->text);
            continue;
        }
        const NamedCommand* found = FindCommandWord(word);
        // A head position given as one word, "look up" with its space inside, is found but refused
        // here: it has to come as two words.
        if (!found || found->group == CommandGroup::Head) {
            error = word + ": no such command; one of " + CommandNames() + ", look DIRECTION";
            return false;
        }
        result.push_back(found->text);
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
