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
    const char* name;  // roxu send's name of the command
    const char* label; // the screen's, when it differs
    bool walks;
};

const Binding BINDINGS[] = {
    {KEY_UP, "fwd", nullptr, true},
    {KEY_DOWN, "bwd", nullptr, true},
    {KEY_LEFT, "left", "turn left", true},
    {KEY_RIGHT, "right", "turn right", true},
    {'q', "fl", nullptr, true},
    {'e', "fr", nullptr, true},
    {'z', "bl", nullptr, true},
    {'c', "br", nullptr, true},
    {' ', "stop", nullptr, false},
    {'u', "look up-left", nullptr, false},
    {'i', "look up", nullptr, false},
    {'o', "look up-right", nullptr, false},
    {'j', "look left", nullptr, false},
    {'k', "look centre", nullptr, false},
    {'l', "look right", nullptr, false},
    {'m', "look down-left", nullptr, false},
    {',', "look down", nullptr, false},
    {'.', "look down-right", nullptr, false},
    {'1', "stand", nullptr, false},
    {'2', "sit", nullptr, false},
    {'3', "lie", nullptr, false},
    {'r', "run", nullptr, false},
    {'x', "end", nullptr, false},
};

// The steps of roxu run that send the same.
constexpr const char* LOOK_STEP = "look";
constexpr const char* SEND_STEP = "send";

struct KeyCommand {
    int key;
    DriveCommand command;
};

// The texts come from roxu send's vocabulary, so that a key sends what the panel's button does.
std::vector<KeyCommand> MakeTable() {
    std::vector<KeyCommand> table;
    for (const Binding& b : BINDINGS) {
        std::vector<std::string> words;
        const std::string name = b.name;
        const auto blank = name.find(' ');
        words.push_back(name.substr(0, blank));
        if (blank != std::string::npos)
            words.push_back(name.substr(blank + 1));
        std::vector<std::string> texts;
        std::string error;
        if (!TranslateCommands(words, texts, error) || texts.size() != 1)
            continue; // a name missing from the vocabulary leaves its key unbound
        const std::string step =
            words.front() == LOOK_STEP ? name : std::string(SEND_STEP) + " " + name;
        table.push_back({b.key, {b.label ? b.label : b.name, texts.front(), b.walks, step}});
    }
    return table;
}

const std::vector<KeyCommand>& Table() {
    static const std::vector<KeyCommand> table = MakeTable();
    return table;
}

} // namespace

const DriveCommand* CommandNamed(const std::string& name) {
    for (const KeyCommand& k : Table()) {
        if (k.command.step == name || k.command.step == std::string(SEND_STEP) + " " + name)
            return &k.command;
    }
    return nullptr;
}

const DriveCommand* CommandForKey(int key) {
    const std::vector<KeyCommand>& table = Table();
    // Letters work with Shift or Caps Lock too.
    if (key >= 0 && key < 256 && std::isupper(key))
        key = std::tolower(key);
    for (const KeyCommand& k : table) {
        if (k.key == key)
            return &k.command;
    }
    return nullptr;
}
