// The keys of roxu drive: both hands on the keyboard, the head grid as the keys lie.
#include "cli/drive/DriveKeys.h"

#include "robots/Vocabulary.h"

#include <curses.h>

#include <cctype>
#include <string>
#include <vector>

namespace {

struct Binding {
    int key;
    const char* name; // the vocabulary's name of the command
};

const Binding BINDINGS[] = {
    {KEY_UP, "fwd"},     {KEY_DOWN, "bwd"},
    {KEY_LEFT, "left"},  {KEY_RIGHT, "right"},
    {'q', "fl"},         {'e', "fr"},
    {'z', "bl"},         {'c', "br"},
    {' ', "stop"},       {'u', "look up-left"},
    {'i', "look up"},    {'o', "look up-right"},
    {'j', "look left"},  {'k', "look centre"},
    {'l', "look right"}, {'m', "look down-left"},
    {',', "look down"},  {'.', "look down-right"},
    {'1', "stand"},      {'2', "sit"},
    {'3', "lie"},        {'r', "run"},
    {'x', "end"},
};

struct KeyCommand {
    int key;
    std::string name;
    SessionCommand command;
};

// The commands come from the vocabulary, so that a key sends what the panel's button does.
const std::vector<KeyCommand>& Table() {
    static const std::vector<KeyCommand> table = [] {
        std::vector<KeyCommand> keys;
        for (const Binding& b : BINDINGS) {
            // A name missing from the vocabulary leaves its key unbound.
            if (const NamedCommand* named = FindNamedCommand(b.name))
                keys.push_back({b.key, named->name, CommandOf(*named)});
        }
        return keys;
    }();
    return table;
}

} // namespace

const SessionCommand* CommandNamed(const std::string& name) {
    for (const KeyCommand& k : Table()) {
        if (k.name == name)
            return &k.command;
    }
    return nullptr;
}

const SessionCommand* CommandForKey(int key) {
    // Letters work with Shift or Caps Lock too.
    if (key >= 0 && key < 256 && std::isupper(key))
        key = std::tolower(key);
    for (const KeyCommand& k : Table()) {
        if (k.key == key)
            return &k.command;
    }
    return nullptr;
}
