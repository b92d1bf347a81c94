// roxu's commands: a table of subcommands on CLI11, each a short run on the panel's link.
#include "cli/Roxu.h"

#include "app/AddressText.h"
#include "catalogue/Catalogue.h"
#include "cli/BuildOnlyCommands.h"
#include "cli/CatalogueView.h"
#include "cli/RobotAddress.h"
#include "cli/Routine.h"
#include "cli/SendVocabulary.h"
#include "cli/StatusSample.h"
#include "link/Commands.h"
#include "link/RobotLink.h"
#include "link/SendCommand.h"
#include "platform/DialogTemplate.h"
#include "platform/Winsock.h"
#include "res/Resource.h"
#include "ui/StatusMonitor.h"

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <sstream>

#ifndef ROXU_VERSION
#define ROXU_VERSION "unknown"
#endif

const char* const ROXU_VERSION_TEXT = ROXU_VERSION;

namespace {

using Json = nlohmann::ordered_json;

constexpr const char* PROGRAM = "roxu";
constexpr const char* ADDRESS_VARIABLE = "ROXU_ADDRESS";
constexpr std::size_t SUGGESTIONS = 5;
constexpr double DEFAULT_WATCH_SECONDS = 3;
constexpr double MIN_WATCH_SECONDS = 0.1;
constexpr double MAX_WATCH_SECONDS = 86400;
constexpr unsigned MAX_PAUSE_MS = 3600000;
// How often a wait between samples looks whether the user has asked to stop.
constexpr unsigned WATCH_SLICE_MS = 100;
// The longest text raw sends: the longest command the panel builds has as much room.
constexpr std::size_t RAW_TEXT_MAX_LENGTH = PLAY_COMMAND_SIZE - 1;
constexpr const char* POSTURE_CHANGE_MARK = " -> ";

// Everything the command line can say, filled in by CLI11.
struct Options {
    std::string address;
    bool json = false;
    std::string watchText;
    bool watch = false;
    double watchSeconds = DEFAULT_WATCH_SECONDS;
    std::vector<std::string> commands;
    unsigned pauseMs = 0;
    std::string action;
    std::string from;
    std::string variable;
    std::string text;
    std::string posture;
    std::string file;
    bool dryRun = false;
    CLI::Option* watchOption = nullptr;
};

// One run of one command: where its output goes, and the link once it is open.
class Run {
public:
    Run(ResultSink& out, std::ostream& err, const RoxuSurroundings& around, Options& options)
        : options(options), m_out(out), m_err(err), m_around(around) {}

    // Results: false once nobody reads them any more.
    bool Print(const std::string& text) {
        if (!m_outputGone && !m_out.Write(text + "\n"))
            m_outputGone = true;
        return !m_outputGone;
    }

    // A message of several lines, each behind the program's name.
    void Error(const std::string& message) {
        std::istringstream lines(message);
        std::string line;
        while (std::getline(lines, line))
            m_err << PROGRAM << ": " << line << '\n';
    }
    int Usage(const std::string& message) {
        Error(message);
        return ROXU_EXIT_USAGE;
    }

    const RoxuSurroundings& Around() const { return m_around; }

    // Connects and runs the panel's model check; on failure says why, as the panel would and
    // in the link's own words.
    bool OpenLink() {
        char error[LINK_ERROR_BUFFER_SIZE] = "";
        if (link.Open(address, error))
            return true;
        char text[ADDRESS_TEXT_SIZE];
        FormatAddress(address, text);
        Error(FindStringResource(IDS_CONNECT_FAILED));
        Error(std::string(text) + ": " +
              (error[0] ? error : "no model 7 answered the model check"));
        return false;
    }

    // A command as the panel's sender sends it: the text, a pause, the reply thrown away.
    bool SendCommandText(const std::string& text) {
        const bool sent = SendAndSettle(link, text.c_str());
        if (!sent)
            Error(FindStringResource(IDS_SEND_FAILED));
        return sent;
    }

    Options& options;
    IpAddress4 address{};
    CRobotLink link;
    std::vector<std::string> sendTexts; // send's commands, translated before the link opens
    std::vector<RoutineStep> routine;   // run's steps, checked before the link opens
    bool offline = false;               // set by a check when nothing is to be sent

private:
    ResultSink& m_out;
    std::ostream& m_err;
    const RoxuSurroundings& m_around;
    bool m_outputGone = false;
};

std::string JoinLines(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names)
        text += "\n  " + name;
    return text;
}

// --- status ------------------------------------------------------------------------------

void DefineStatus(CLI::App& c, Options& o) {
    c.add_flag("--json", o.json, "print one JSON object per sample");
    // Taken as text: what an option without its value holds is read by CheckStatus.
    o.watchOption =
        c.add_option("--watch", o.watchText,
                     "repeat, waiting SECONDS (default 3) between samples, until interrupted")
            ->expected(0, 1)
            ->type_name("[SECONDS]");
}

int CheckStatus(Run& r) {
    Options& o = r.options;
    if (!o.watchOption || o.watchOption->count() == 0)
        return ROXU_EXIT_DONE;
    o.watch = true;
    if (o.watchText.empty())
        return ROXU_EXIT_DONE;
    std::istringstream in(o.watchText);
    double seconds = 0;
    if (!(in >> seconds) || !in.eof() || seconds < MIN_WATCH_SECONDS ||
        seconds > MAX_WATCH_SECONDS) {
        std::ostringstream range;
        range << MIN_WATCH_SECONDS << " to " << MAX_WATCH_SECONDS;
        return r.Usage("--watch " + o.watchText + ": not a number of seconds from " + range.str());
    }
    o.watchSeconds = seconds;
    return ROXU_EXIT_DONE;
}

bool PrintSample(Run& r, const StatusSample& sample) {
    return r.Print(r.options.json ? StatusJson(sample).dump() : FormatStatusLine(sample));
}

bool Interrupted(Run& r) {
    return r.Around().interrupted && r.Around().interrupted();
}

// Waits between samples in short steps, so that an interrupt ends the wait soon.
void WaitBetweenSamples(Run& r) {
    const auto total = static_cast<unsigned>(r.options.watchSeconds * 1000 + 0.5);
    for (unsigned waited = 0; waited < total && !Interrupted(r);) {
        const unsigned step = std::min(WATCH_SLICE_MS, total - waited);
        plat::Sleep(step);
        waited += step;
    }
}

int RunStatus(Run& r) {
    auto query = [&r](const char* variable) { return r.link.Query(variable); };
    const bool watch = r.options.watch;
    if (watch && r.Around().catchInterrupt)
        r.Around().catchInterrupt();
    for (;;) {
        const StatusSample sample = TakeStatusSample(query);
        if (!PrintSample(r, sample))
            return ROXU_EXIT_DONE;
        if (!sample.AnyAnswer()) {
            r.Error("the robot did not answer");
            return ROXU_EXIT_NO_ANSWER;
        }
        if (!watch)
            return ROXU_EXIT_DONE;
        WaitBetweenSamples(r);
        if (Interrupted(r))
            return ROXU_EXIT_DONE;
    }
}

// --- send --------------------------------------------------------------------------------

void DefineSend(CLI::App& c, Options& o) {
    c.add_option("COMMAND", o.commands,
                 "one or more of " + CommandNames() + ", look " + LookDirections())
        ->required();
    c.add_option("--pause", o.pauseMs, "wait MS more between the commands")
        ->type_name("MS")
        ->check(CLI::Range(0u, MAX_PAUSE_MS));
}

int CheckSend(Run& r) {
    std::string error;
    if (!TranslateCommands(r.options.commands, r.sendTexts, error))
        return r.Usage(error);
    return ROXU_EXIT_DONE;
}

int RunSend(Run& r) {
    for (std::size_t i = 0; i < r.sendTexts.size(); ++i) {
        if (i > 0 && r.options.pauseMs > 0)
            plat::Sleep(r.options.pauseMs);
        if (!r.SendCommandText(r.sendTexts[i]))
            return ROXU_EXIT_NO_ANSWER;
    }
    return ROXU_EXIT_DONE;
}

// --- play --------------------------------------------------------------------------------

void DefinePlay(CLI::App& c, Options& o) {
    c.add_option("ACTION", o.action, "the action's name, as roxu actions lists it")->required();
    c.add_option("--from", o.from,
                 "the posture the robot is in: the action must start there, and roxu says "
                 "which posture the robot ends in")
        ->type_name("POSTURE");
}

int UnknownPosture(Run& r, const std::string& name) {
    return r.Usage(name + ": no such posture (roxu postures lists them)");
}

int CheckPlay(Run& r) {
    const Options& o = r.options;
    if (o.from.empty()) {
        if (!RowsNamed(o.action).empty())
            return ROXU_EXIT_DONE;
        return r.Usage(o.action + ": no such action; the closest names:" +
                       JoinLines(ClosestNames(o.action, SUGGESTIONS)));
    }
    const int posture = FindPosture(o.from);
    if (posture < 0)
        return UnknownPosture(r, o.from);
    const char* postureName = GetPostureName(posture);
    if (!RowsNamed(o.action, posture).empty())
        return ROXU_EXIT_DONE;
    if (CountActionsFrom(posture) == 0)
        return r.Usage(o.action + ": no action starts from " + postureName);
    const std::vector<int> elsewhere = RowsNamed(o.action);
    std::string why = elsewhere.empty()
                          ? o.action + ": no such action"
                          : o.action + " starts from " +
                                GetPostureName(GetAction(elsewhere.front()).fromPosture) +
                                ", not from " + postureName;
    return r.Usage(why + "; the closest names from " + postureName + ":" +
                   JoinLines(ClosestNames(o.action, posture, SUGGESTIONS)));
}

int RunPlay(Run& r) {
    char command[PLAY_COMMAND_SIZE];
    FormatPlayCommand(command, r.options.action.c_str());
    if (!r.SendCommandText(command))
        return ROXU_EXIT_NO_ANSWER;
    if (r.options.from.empty())
        return ROXU_EXIT_DONE;
    // A name listed twice may lead to two postures; the robot's own choice decides.
    std::vector<std::string> ends;
    for (int row : RowsNamed(r.options.action, FindPosture(r.options.from))) {
        const std::string name = GetPostureName(GetAction(row).toPosture);
        if (std::find(ends.begin(), ends.end(), name) == ends.end())
            ends.push_back(name);
    }
    std::string text;
    for (const std::string& name : ends)
        text += (text.empty() ? "" : " or ") + name;
    r.Print(text);
    return ROXU_EXIT_DONE;
}

// --- query and raw -----------------------------------------------------------------------

void DefineQuery(CLI::App& c, Options& o) {
    c.add_option("VARIABLE", o.variable, "the robot variable's name")->required();
}

// A text the link sends must be neither empty nor longer than the link's buffer holds.
int CheckLength(Run& r, const std::string& text, const char* what, std::size_t longest) {
    if (text.empty())
        return r.Usage(std::string(what) + " is empty");
    if (text.size() > longest)
        return r.Usage(std::string(what) + " has " + std::to_string(text.size()) +
                       " characters; the robot link takes at most " + std::to_string(longest));
    return ROXU_EXIT_DONE;
}

int CheckQuery(Run& r) {
    return CheckLength(r, r.options.variable, "the variable's name",
                       static_cast<std::size_t>(QUERY_NAME_MAX_LENGTH));
}

int RunQuery(Run& r) {
    const int value = r.link.Query(r.options.variable.c_str());
    if (value == NO_ANSWER) {
        r.Error(r.options.variable + ": the robot did not answer");
        return ROXU_EXIT_NO_ANSWER;
    }
    r.Print(std::to_string(value));
    return ROXU_EXIT_DONE;
}

void DefineRaw(CLI::App& c, Options& o) {
    c.add_option("TEXT", o.text, "the command text, sent with its NUL")->required();
}

int CheckRaw(Run& r) {
    return CheckLength(r, r.options.text, "the command text", RAW_TEXT_MAX_LENGTH);
}

int RunRaw(Run& r) {
    return r.SendCommandText(r.options.text) ? ROXU_EXIT_DONE : ROXU_EXIT_NO_ANSWER;
}

// --- run ---------------------------------------------------------------------------------

void DefineRun(CLI::App& c, Options& o) {
    c.add_option("FILE", o.file,
                 "the routine: one step a line (send NAME..., look DIRECTION, play ACTION, "
                 "sleep MS, wait idle [TIMEOUT_MS], query VARIABLE), # for comments")
        ->required();
    c.add_flag("--dry-run", o.dryRun, "check the routine and print its plan; send nothing");
    c.add_option("--from", o.from,
                 "the posture the robot starts in: each action must start where the one "
                 "before left it")
        ->type_name("POSTURE");
}

int CheckRun(Run& r) {
    int from = -1;
    if (!r.options.from.empty() && (from = FindPosture(r.options.from)) < 0)
        return UnknownPosture(r, r.options.from);
    std::string error;
    if (!ReadRoutine(r.options.file, from, r.routine, error))
        return r.Usage(error);
    r.offline = r.options.dryRun;
    return ROXU_EXIT_DONE;
}

// The robot of a routine: the panel's sender and query on the open link.
class LinkRoutineRobot final : public RoutineRobot {
public:
    explicit LinkRoutineRobot(Run& r) : m_run(r) {}
    bool Send(const std::string& command) override { return m_run.SendCommandText(command); }
    int Query(const char* variable) override { return m_run.link.Query(variable); }
    bool Interrupted() override { return ::Interrupted(m_run); }
    bool Print(const std::string& line) override { return m_run.Print(line); }

private:
    Run& m_run;
};

int RunRoutine(Run& r) {
    if (r.options.dryRun) {
        for (std::size_t i = 0; i < r.routine.size(); ++i)
            r.Print(PlanLine(i + 1, r.routine[i], !r.options.from.empty()));
        return ROXU_EXIT_DONE;
    }
    if (r.Around().catchInterrupt)
        r.Around().catchInterrupt();
    LinkRoutineRobot robot(r);
    std::string why;
    const RoutineEnd end = PlayRoutine(r.routine, r.options.file, robot, why);
    if (end == RoutineEnd::Done)
        return ROXU_EXIT_DONE;
    // However the run ends early, it never leaves the robot walking.
    r.SendCommandText(CMD_STOP_WALK);
    if (end == RoutineEnd::Interrupted)
        return ROXU_EXIT_INTERRUPTED;
    if (end == RoutineEnd::OutputGone)
        return ROXU_EXIT_DONE;
    r.Error(why);
    return ROXU_EXIT_NO_ANSWER;
}

// --- the catalogue, offline --------------------------------------------------------------

void DefineActions(CLI::App& c, Options& o) {
    c.add_option("POSTURE", o.posture,
                 "the posture the actions start from (all postures when left out)");
    c.add_flag("--json", o.json, "print one JSON array");
}

int CheckActions(Run& r) {
    if (!r.options.posture.empty() && FindPosture(r.options.posture) < 0)
        return UnknownPosture(r, r.options.posture);
    return ROXU_EXIT_DONE;
}

int RunActions(Run& r) {
    std::vector<int> postures;
    if (r.options.posture.empty()) {
        for (int p = 0; p < POSTURE_COUNT; ++p)
            postures.push_back(p);
    } else {
        postures.push_back(FindPosture(r.options.posture));
    }
    const bool prefixed = postures.size() > 1;
    std::string text;
    Json list = Json::array();
    for (int posture : postures) {
        for (int index : ActionsInListOrder(posture)) {
            const ActionEntry& row = GetAction(index);
            if (r.options.json) {
                list.push_back({{"from", GetPostureName(row.fromPosture)},
                                {"name", row.name},
                                {"to", GetPostureName(row.toPosture)}});
                continue;
            }
            if (prefixed)
                text += std::string(GetPostureName(posture)) + " ";
            text += row.name;
            if (row.toPosture != row.fromPosture)
                text += std::string(POSTURE_CHANGE_MARK) + GetPostureName(row.toPosture);
            text += "\n";
        }
    }
    if (r.options.json)
        r.Print(list.dump());
    else if (!text.empty())
        r.Print(text.substr(0, text.size() - 1));
    return ROXU_EXIT_DONE;
}

void DefinePostures(CLI::App& c, Options& o) {
    c.add_flag("--json", o.json, "print one JSON array");
}

int RunPostures(Run& r) {
    Json list = Json::array();
    std::string text;
    for (int p = 0; p < POSTURE_COUNT; ++p) {
        const int count = CountActionsFrom(p);
        list.push_back({{"name", GetPostureName(p)}, {"actions", count}});
        text += std::string(p ? "\n" : "") + GetPostureName(p) + " " + std::to_string(count);
    }
    r.Print(r.options.json ? list.dump() : text);
    return ROXU_EXIT_DONE;
}

// --- the table ---------------------------------------------------------------------------

struct Command {
    const char* name;
    const char* summary;
    bool talksToRobot;
    void (*define)(CLI::App& command, Options& options);
    // Checks what the command line said before anything touches the network.
    int (*check)(Run& run);
    int (*run)(Run& run);
    // Set for a command that only some builds have; it runs in place of run.
    const RoxuLinkCommand* linked = nullptr;
};

int NothingToCheck(Run&) {
    return ROXU_EXIT_DONE;
}

void DefineNothing(CLI::App&, Options&) {}

const Command COMMANDS[] = {
    {"status", "the six values the panel shows: battery, busy, ball, bone, distances", true,
     DefineStatus, CheckStatus, RunStatus},
    {"send", "the panel's commands by short name, in order", true, DefineSend, CheckSend, RunSend},
    {"play", "a catalogue action by its name, as the panel plays it", true, DefinePlay, CheckPlay,
     RunPlay},
    {"query", "the value of any robot variable", true, DefineQuery, CheckQuery, RunQuery},
    {"raw", "any text as a command", true, DefineRaw, CheckRaw, RunRaw},
    {"run", "a routine from a file, checked whole before its first step", true, DefineRun, CheckRun,
     RunRoutine},
    {"actions", "the actions from a posture, in the panel's list order (offline)", false,
     DefineActions, CheckActions, RunActions},
    {"postures", "the postures, with how many actions start from each (offline)", false,
     DefinePostures, NothingToCheck, RunPostures},
};

// The commands every build has, then those of this build.
std::vector<Command> AllCommands() {
    std::vector<Command> commands(std::begin(COMMANDS), std::end(COMMANDS));
    for (const RoxuLinkCommand& extra : BuildOnlyCommands())
        commands.push_back(
            {extra.name, extra.summary, true, DefineNothing, NothingToCheck, nullptr, &extra});
    return commands;
}

// -a, else ROXU_ADDRESS, else the panel's remembered address, else the panel's default.
int ResolveAddress(Run& r, bool addressGiven) {
    if (addressGiven) {
        if (!ParseExactAddress(r.options.address, r.address))
            return r.Usage("-a " + r.options.address + ": not an address of the form A.B.C.D");
        return ROXU_EXIT_DONE;
    }
    const RoxuSurroundings& around = r.Around();
    if (const auto text = around.environment ? around.environment(ADDRESS_VARIABLE)
                                             : std::optional<std::string>()) {
        if (!ParseExactAddress(*text, r.address))
            return r.Usage(std::string(ADDRESS_VARIABLE) + "=" + *text +
                           ": not an address of the form A.B.C.D");
        return ROXU_EXIT_DONE;
    }
    r.address = DEFAULT_ADDRESS;
    if (around.rememberedAddress) {
        if (const auto remembered = around.rememberedAddress())
            ParseAddress(remembered->c_str(), r.address);
    }
    return ROXU_EXIT_DONE;
}

std::string Description() {
    return "The ROXU VMB-7 from a shell: its status, the panel's commands, actions by name and "
           "the catalogue offline.\nThe robot's address: -a, else " +
           std::string(ADDRESS_VARIABLE) +
           ", else the address the panel remembered, else 10.0.1.100.\nExit status: 0 done, "
           "1 no robot, 2 usage error, 3 the robot did not answer or a send failed, 130 a run "
           "stopped by Ctrl-C.";
}

} // namespace

int RunRoxu(const std::vector<std::string>& arguments, ResultSink& out, std::ostream& err,
            const RoxuSurroundings& around) {
    Options options;
    CLI::App app(Description(), PROGRAM);
    app.require_subcommand(1);
    app.fallthrough();
    CLI::Option* addressOption =
        app.add_option("-a,--address", options.address, "the robot's IPv4 address")
            ->type_name("A.B.C.D");
    app.add_flag_callback(
        "--version", [] { throw CLI::Success(); }, "print roxu's version and end");

    const std::vector<Command> commands = AllCommands();
    std::vector<std::pair<CLI::App*, const Command*>> subcommands;
    for (const Command& command : commands) {
        CLI::App* sub = app.add_subcommand(command.name, command.summary);
        command.define(*sub, options);
        if (command.linked)
            sub->footer(command.linked->details);
        subcommands.emplace_back(sub, &command);
    }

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
        out.Write(std::string(PROGRAM) + " " + ROXU_VERSION_TEXT + "\n");
        return ROXU_EXIT_DONE;
    } catch (const CLI::ParseError& e) {
        // A word where the command belongs is most likely a misspelt command.
        const std::vector<std::string> left = app.remaining();
        if (app.get_subcommands().empty() && !left.empty()) {
            std::string names;
            for (const Command& command : commands)
                names += std::string(names.empty() ? "" : ", ") + command.name;
            err << PROGRAM << ": " << left.front() << ": no such command; one of " << names << '\n';
        } else {
            err << PROGRAM << ": " << e.what() << '\n';
        }
        err << PROGRAM << ": try '" << PROGRAM << " --help' or '" << PROGRAM
            << " COMMAND --help'\n";
        return ROXU_EXIT_USAGE;
    }

    const Command* chosen = nullptr;
    for (const auto& [sub, command] : subcommands) {
        if (sub->parsed())
            chosen = command;
    }
    if (!chosen)
        return ROXU_EXIT_USAGE;

    Run run(out, err, around, options);
    if (const int code = chosen->linked ? chosen->linked->check(err) : chosen->check(run);
        code != ROXU_EXIT_DONE)
        return code;
    if (!chosen->talksToRobot || run.offline) {
        if (addressOption->count() && !ParseExactAddress(options.address, run.address))
            return run.Usage("-a " + options.address + ": not an address of the form A.B.C.D");
        return chosen->run(run);
    }
    if (const int code = ResolveAddress(run, addressOption->count() > 0); code != ROXU_EXIT_DONE)
        return code;
    if (!run.OpenLink())
        return ROXU_EXIT_NO_ROBOT;
    const int code =
        chosen->linked ? chosen->linked->run(run.link, run.address, err) : chosen->run(run);
    run.link.Close();
    return code;
}
