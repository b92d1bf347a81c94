// The panel's commands by the short names every front end takes: roxu send's words, drive's
// keys, the page's orders, a routine's steps. One table says what each sends and which walk.
#pragma once

#include <string>
#include <vector>

// What a command does, as the front ends sort their orders.
enum class CommandGroup {
    Walk,    // walks or turns until told to stop
    Stop,    // the walking stop
    Head,    // one of the nine head positions
    Posture, // stand, sit, lie
    Program, // the stored program's run and end
};

struct NamedCommand {
    std::string name;  // "fwd", "look up-left": the words roxu send and the page take
    std::string label; // what a screen calls it, e.g. "turn left" for left
    std::string text;  // what goes to the robot
    CommandGroup group = CommandGroup::Walk;

    bool Walks() const { return group == CommandGroup::Walk; }
    // The same as a step of a routine: "send fwd", "look up-left".
    std::string Step() const;
};

// The word in front of a head direction.
constexpr const char* LOOK_WORD = "look";

// The panel's 23 commands, in the order of its buttons: walks and turns, the stop, the head
// grid row by row, postures, the stored program.
const std::vector<NamedCommand>& NamedCommands();
// The command called name exactly ("fwd", "look up"), or nullptr.
const NamedCommand* FindNamedCommand(const std::string& name);
// The same for words a person types: upper or lower case alike, and the head's directions
// also by the panel's button names ("look UL", "look Cent") and as "look center".
const NamedCommand* FindCommandWord(const std::string& name);

// Turns words such as "fwd", "look up-left", "stand" (as FindCommandWord takes them) into the
// command texts the panel's buttons send, in order. False with error set at the first word that
// names no command.
bool TranslateCommands(const std::vector<std::string>& words, std::vector<std::string>& texts,
                       std::string& error);

// The names, for help texts: "fwd, bwd, ..." and the directions of look.
std::string CommandNames();
std::string LookDirections();
