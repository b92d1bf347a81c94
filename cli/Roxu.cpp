// roxu's command line on CLI11: the program's own options, then one command of the table.
#include "cli/Roxu.h"

#include "catalogue/CatalogueView.h"
#include "cli/CommandRun.h"
#include "cli/RoxuCommand.h"
#include "link/AddressText.h"
#include "link/Join.h"

#include <CLI/CLI.hpp>

#include <sstream>

#ifndef ROXU_VERSION
#define ROXU_VERSION "unknown"
#endif

const char* const ROXU_VERSION_TEXT = ROXU_VERSION;

namespace {

// How far off a word of at least that length may be for roxu to guess the command meant.
constexpr std::size_t MISSPELT_EDITS = 2;
constexpr std::size_t MISSPELT_LONG_WORD = 6;

// What each status means, for --help.
struct ExitMeaning {
    RoxuExit code;
    const char* meaning;
};

const ExitMeaning EXIT_MEANINGS[] = {
    {ROXU_EXIT_DONE, "done"},
    {ROXU_EXIT_NO_ROBOT, "no robot (of several: one that failed to open)"},
    {ROXU_EXIT_USAGE, "usage error"},
    {ROXU_EXIT_NO_ANSWER, "the robot (or one of several) did not answer or a send failed"},
    {ROXU_EXIT_INTERRUPTED, "a run stopped by Ctrl-C"},
};

std::string Description(const std::vector<std::unique_ptr<RoxuCommand>>& commands) {
    std::vector<const char*> several;
    for (const auto& command : commands) {
        if (command->TakesSeveralRobots())
            several.push_back(command->Name());
    }
    return "The ROXU VMB-7 from a shell: its status, the panel's commands, actions by name and "
           "the catalogue offline.\nThe robot's address: -a, else " +
           std::string(ROXU_ADDRESS_VARIABLE) + ", else the address the panel remembered, else " +
           AddressText(DEFAULT_ADDRESS) + ".\nSeveral robots at once (" + Join(several, ", ") +
           "): -a again, a comma-separated list in -a or " + ROXU_ADDRESS_VARIABLE +
           ", or --troupe FILE; every step goes to all of them together.\nExit status: " +
           Join(EXIT_MEANINGS, ", ",
                [](const ExitMeaning& e) { return std::to_string(e.code) + " " + e.meaning; }) +
           ".";
}

// Whether a is b with two neighbouring letters swapped ("stauts" for "status").
bool SwappedPair(const std::string& a, const std::string& b) {
    if (a.size() != b.size())
        return false;
    std::size_t i = 0;
    while (i < a.size() && a[i] == b[i])
        ++i;
    return i + 1 < a.size() && a[i] == b[i + 1] && a[i + 1] == b[i] &&
           a.compare(i + 2, std::string::npos, b, i + 2) == 0;
}

// "did you mean status?" for a command misspelt by a letter or so, else every command.
std::string Suggestion(const std::string& word,
                       const std::vector<std::unique_ptr<RoxuCommand>>& commands) {
    for (const auto& command : commands) {
        // One letter wrong, missing, too many or two swapped; two wrong only in a long word,
        // where a guess still means something.
        const std::size_t d = NameDistance(word, command->Name());
        if (d <= 1 || SwappedPair(word, command->Name()) ||
            (d <= MISSPELT_EDITS && word.size() >= MISSPELT_LONG_WORD))
            return std::string("did you mean ") + command->Name() + "?";
    }
    return "one of " + Join(commands, ", ", [](const auto& c) { return c->Name(); });
}

} // namespace

int RunRoxu(const std::vector<std::string>& arguments, ResultSink& out, std::ostream& err,
            const RoxuSurroundings& around) {
    const std::vector<std::unique_ptr<RoxuCommand>> commands = MakeRoxuCommands();
    CLI::App app(Description(commands), ROXU_PROGRAM);
    app.require_subcommand(1);
    app.fallthrough();
    std::vector<std::string> addressTexts;
    app.add_option("-a,--address", addressTexts,
                   "the robot's IPv4 address or host name; for several robots, -a again "
                   "or a comma-separated list")
        ->type_name("A.B.C.D[,...]")
        ->allow_extra_args(false)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    std::string troupeFile;
    CLI::Option* troupeOption =
        app.add_option("--troupe", troupeFile,
                       "several robots from a file: one address a line, optionally followed by "
                       "the robot's name; # for comments")
            ->type_name("FILE");
    app.add_flag_callback(
        "--version", [] { throw CLI::Success(); }, "print roxu's version and end");

    std::vector<std::pair<CLI::App*, RoxuCommand*>> subcommands;
    for (const auto& command : commands) {
        CLI::App* sub = app.add_subcommand(command->Name(), command->Summary());
        command->Define(*sub);
        std::string footer = command->Footer();
        if (const std::vector<std::string> examples = command->Examples(); !examples.empty())
            footer += (footer.empty() ? "" : "\n\n") + std::string("Examples:\n  ") +
                      Join(examples, "\n  ");
        if (!footer.empty())
            sub->footer(footer);
        subcommands.emplace_back(sub, command.get());
    }

    // CLI11 takes a vector of arguments last first: it works from the back, taking each one
    // off as it goes (as parse(argc, argv) does after reversing them itself).
    std::vector<std::string> reversed(arguments.rbegin(), arguments.rend());
    try {
        app.parse(reversed);
    } catch (const CLI::CallForHelp& e) {
        std::ostringstream help, errors;
        app.exit(e, help, errors);
        out.Write(help.str());
        return ROXU_EXIT_DONE;
    } catch (const CLI::Success&) {
        // Apart from help, only --version ends the parse early with success.
        out.Write(std::string(ROXU_PROGRAM) + " " + ROXU_VERSION_TEXT + "\n");
        return ROXU_EXIT_DONE;
    } catch (const CLI::ParseError& e) {
        // A word where the command belongs is most likely a misspelt command.
        const std::vector<std::string> left = app.remaining();
        if (app.get_subcommands().empty() && !left.empty()) {
            err << ROXU_PROGRAM << ": " << left.front() << ": no such command; "
                << Suggestion(left.front(), commands) << '\n';
        } else {
            err << ROXU_PROGRAM << ": " << e.what() << '\n';
        }
        err << ROXU_PROGRAM << ": try '" << ROXU_PROGRAM << " --help' or '" << ROXU_PROGRAM
            << " COMMAND --help'\n";
        return ROXU_EXIT_USAGE;
    }

    RoxuCommand* chosen = nullptr;
    bool json = false;
    for (const auto& [sub, command] : subcommands) {
        if (!sub->parsed())
            continue;
        chosen = command;
        const CLI::Option* jsonOption = sub->get_option_no_throw("--json");
        json = jsonOption && jsonOption->count() > 0;
    }
    if (!chosen)
        return ROXU_EXIT_USAGE;

    CommandRun run(out, err, around);
    if (const int code = chosen->Check(run); code != ROXU_EXIT_DONE)
        return code;
    const bool online = chosen->TalksToRobot();
    const std::optional<std::string> troupe =
        troupeOption->count() ? std::optional<std::string>(troupeFile) : std::nullopt;
    if (const int code = run.ResolveRobots(addressTexts, troupe, online); code != ROXU_EXIT_DONE)
        return code;
    if (run.Several() && !chosen->TakesSeveralRobots())
        return run.Usage(std::string(chosen->Name()) + " takes one robot, not " +
                         std::to_string(run.robots.size()));
    if (!online)
        return chosen->Run(run);
    if (chosen->OpensItsRobots()) {
        run.troupe = std::make_unique<Troupe>(run.robots);
        const int code = chosen->Run(run);
        run.troupe->CloseAll();
        return code;
    }
    // One robot is a troupe of one, and one robot that did not open leaves nothing to go on.
    // Progress on the terminal, but never in the middle of what a program reads.
    run.OpenTroupe(!json);
    int code = ROXU_EXIT_NO_ROBOT;
    if ((run.Several() && chosen->GoesOnWithoutSome()) || run.TroupeComplete())
        code = chosen->Run(run);
    else
        chosen->NotOpened(run);
    run.troupe->CloseAll();
    return code;
}
