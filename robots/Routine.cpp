// Routines: a table of step kinds, a line-by-line check that follows the robot's posture, and
// the player that sends the steps on the robot's clock.
#include "robots/Routine.h"

#include "catalogue/CatalogueView.h"
#include "catalogue/CommandPosture.h"
#include "link/Commands.h"
#include "link/Join.h"
#include "link/RobotLink.h"
#include "link/RobotVocabulary.h"
#include "link/TextLength.h"
#include "platform/Winsock.h"
#include "robots/InterruptibleWait.h"
#include "robots/StatusSample.h"
#include "robots/TextFile.h"
#include "robots/Vocabulary.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>

namespace {

using Words = std::vector<std::string>;

constexpr const char* COMMENT_MARK = "#";
constexpr const char* IDLE_WORD = "idle";

// A number of milliseconds, digits only, up to ROUTINE_MAX_MS.
bool ParseMs(const std::string& text, unsigned& ms, std::string& error) {
    unsigned value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ec != std::errc() || ptr != end || value > ROUTINE_MAX_MS) {
        error = text + ": not a number of milliseconds from 0 to " + std::to_string(ROUTINE_MAX_MS);
        return false;
    }
    ms = value;
    return true;
}

bool ParseSend(const Words& args, RoutineStep& step, std::string& error) {
    return TranslateCommands(args, step.commands, error);
}

bool ParseLook(const Words& args, RoutineStep& step, std::string& error) {
    return TranslateCommands({"look", args[0]}, step.commands, error);
}

bool ParsePlay(const Words& args, RoutineStep& step, std::string& error) {
    const std::string& action = args[0];
    if (RowsNamed(action).empty()) {
        error = NoSuchActionText(action);
        return false;
    }
    char command[PLAY_COMMAND_SIZE];
    FormatPlayCommand(command, action.c_str());
    step.commands = {command};
    return true;
}

bool ParseSleep(const Words& args, RoutineStep& step, std::string& error) {
    return ParseMs(args[0], step.ms, error);
}

bool ParseWait(const Words& args, RoutineStep& step, std::string& error) {
    if (args[0] != IDLE_WORD) {
        error = "wait " + args[0] + ": the only wait is wait idle [TIMEOUT_MS]";
        return false;
    }
    step.ms = WAIT_IDLE_DEFAULT_MS;
    return args.size() < 2 || ParseMs(args[1], step.ms, error);
}

bool ParseQuery(const Words& args, RoutineStep& step, std::string& error) {
    error = TextLengthProblem(args[0], "the variable's name",
                              static_cast<std::size_t>(QUERY_NAME_MAX_LENGTH));
    if (!error.empty())
        return false;
    step.variable = args[0];
    return true;
}

struct StepSyntax {
    const char* name;
    StepKind kind;
    const char* arguments; // for messages
    std::size_t least, most;
    bool (*parse)(const Words& args, RoutineStep& step, std::string& error);
};

const StepSyntax STEPS[] = {
    {"send", StepKind::Send, "NAME...", 1, SIZE_MAX, ParseSend},
    {"look", StepKind::Look, "DIRECTION", 1, 1, ParseLook},
    {"play", StepKind::Play, "ACTION", 1, 1, ParsePlay},
    {"sleep", StepKind::Sleep, "MS", 1, 1, ParseSleep},
    {"wait", StepKind::WaitIdle, "idle [TIMEOUT_MS]", 1, 2, ParseWait},
    {"query", StepKind::Query, "VARIABLE", 1, 1, ParseQuery},
};

// What a line holds that a text file never does: a NUL, control characters other than the
// tab, bytes that are not UTF-8. Empty when the line is text.
std::string NotText(std::string_view line) {
    for (std::size_t i = 0; i < line.size();) {
        const auto byte = static_cast<unsigned char>(line[i]);
        if (byte == 0)
            return "a NUL byte: not a text file";
        if ((byte < 0x20 && byte != '\t') || byte == 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "0x%02X", byte);
            return std::string("a control character (") + hex + "): not a text file";
        }
        std::size_t length = byte < 0x80                    ? 1
                             : byte >= 0xC2 && byte <= 0xDF ? 2
                             : byte >= 0xE0 && byte <= 0xEF ? 3
                             : byte >= 0xF0 && byte <= 0xF4 ? 4
                                                            : 0;
        bool valid = length > 0 && i + length <= line.size();
        for (std::size_t k = 1; valid && k < length; ++k)
            valid = (static_cast<unsigned char>(line[i + k]) & 0xC0) == 0x80;
        if (!valid)
            return "bytes that are not UTF-8: not a text file";
        i += length;
    }
    return "";
}

Words SplitWords(std::string_view text) {
    Words words;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
            ++i;
        std::size_t end = i;
        while (end < text.size() && text[end] != ' ' && text[end] != '\t')
            ++end;
        if (end > i)
            words.emplace_back(text.substr(i, end - i));
        i = end;
    }
    return words;
}

// Where the step leaves the robot; false with error when it plays an action from a posture
// the action does not start from. Actions of ANY play from every posture and keep it.
bool FollowPosture(RoutineStep& step, std::string& error) {
    step.after = step.before;
    for (const std::string& command : step.commands) {
        const PostureAfter after = PostureAfterCommand(command);
        if (after.kind == PostureAfter::One)
            step.after = OnlyPosture(after.posture);
        else if (after.kind == PostureAfter::Anywhere)
            step.after.set();
    }
    if (step.kind != StepKind::Play)
        return true;
    const std::string action = step.text.substr(step.text.find(' ') + 1);
    step.after = PosturesAfterAction(action, step.before);
    if (step.after.none()) {
        error = NotFromText(action, step.before);
        return false;
    }
    return true;
}

// Checks one line; an empty or comment line adds no step.
bool ParseLine(std::string_view line, int number, PostureSet& posture,
               std::vector<RoutineStep>& steps, std::string& error) {
    if (const std::string why = NotText(line); !why.empty()) {
        error = why;
        return false;
    }
    const Words words = SplitWords(line.substr(0, line.find(COMMENT_MARK)));
    if (words.empty())
        return true;
    const StepSyntax* syntax = nullptr;
    for (const StepSyntax& s : STEPS) {
        if (words[0] == s.name)
            syntax = &s;
    }
    if (!syntax) {
        error = words[0] + ": no such step; one of " + JoinNames(STEPS, ", ");
        return false;
    }
    const Words args(words.begin() + 1, words.end());
    const std::string usage = std::string(syntax->name) + " " + syntax->arguments;
    if (args.size() < syntax->least) {
        error = "a missing argument: " + usage;
        return false;
    }
    if (args.size() > syntax->most) {
        error = "too many arguments: " + usage;
        return false;
    }
    RoutineStep step;
    step.kind = syntax->kind;
    step.line = number;
    step.text = Join(words, " ");
    step.before = posture;
    if (!syntax->parse(args, step, error) || !FollowPosture(step, error))
        return false;
    posture = step.after;
    steps.push_back(std::move(step));
    return true;
}

std::string TooBig(std::size_t limit, const char* unit) {
    std::string text = "more than ";
    text += std::to_string(limit);
    text += std::string(" ") + unit + ": not a routine";
    return text;
}

// Waits ms on the link's clock; false as soon as the user asks to stop.
bool Pause(RoutineRobot& robot, unsigned ms) {
    return InterruptibleWait(ms, [&robot] { return robot.Interrupted(); });
}

enum class Outcome { Done, Failed, Interrupted };

std::vector<std::size_t> AllRobots(const RoutineRobot& robot) {
    std::vector<std::size_t> all;
    for (std::size_t i = 0; i < robot.Count(); ++i)
        all.push_back(i);
    return all;
}

// "rex, 10.0.1.6": the robots listed, for a result; empty when only one plays.
std::string Naming(const RoutineRobot& robot, const std::vector<std::size_t>& robots) {
    if (robot.Count() < 2)
        return "";
    std::string text;
    for (std::size_t r : robots)
        text += (text.empty() ? "" : ", ") + robot.Label(r);
    return text;
}

// "still busy after 200 ms", and with several robots ": rex, bob" behind it.
std::string Named(const std::string& what, const RoutineRobot& robot,
                  const std::vector<std::size_t>& robots) {
    const std::string names = Naming(robot, robots);
    return names.empty() ? what : what + ": " + names;
}

// Asks whether the robots perform until every one says no, or the time is up. A robot that
// has said no is not asked again: nothing is sent to it while the others finish.
Outcome WaitIdle(const RoutineStep& step, RoutineRobot& robot, std::string& result) {
    const std::uint64_t start = plat::WaitedMs();
    std::vector<std::size_t> pending = AllRobots(robot);
    std::vector<bool> answered(robot.Count(), false);
    for (;;) {
        const std::vector<int> busy = robot.Query(VAR_BUSY, pending);
        std::vector<std::size_t> still;
        for (std::size_t i = 0; i < pending.size(); ++i) {
            answered[pending[i]] = answered[pending[i]] || busy[i] != NO_ANSWER;
            if (busy[i] == NO_ANSWER || IsBusy(busy[i]))
                still.push_back(pending[i]);
        }
        pending = std::move(still);
        const std::uint64_t waited = plat::WaitedMs() - start;
        const std::string after = " after " + std::to_string(waited) + " ms";
        if (pending.empty()) {
            result = "idle" + after;
            return Outcome::Done;
        }
        if (waited >= step.ms) {
            std::vector<std::size_t> busyOnes, silentOnes;
            for (std::size_t r : pending)
                (answered[r] ? busyOnes : silentOnes).push_back(r);
            result.clear();
            if (!busyOnes.empty())
                result = Named("still busy" + after, robot, busyOnes);
            if (!silentOnes.empty())
                result +=
                    (result.empty() ? "" : "; ") + Named("no answer" + after, robot, silentOnes);
            return Outcome::Failed;
        }
        if (!Pause(robot, static_cast<unsigned>(
                              std::min<std::uint64_t>(WAIT_IDLE_POLL_MS, step.ms - waited))))
            return Outcome::Interrupted;
    }
}

std::string AnswerText(int value) {
    return value == NO_ANSWER ? "no answer" : std::to_string(value);
}

Outcome PlayStep(const RoutineStep& step, RoutineRobot& robot, std::string& result) {
    switch (step.kind) {
    case StepKind::Send:
    case StepKind::Look:
    case StepKind::Play:
        for (const std::string& command : step.commands) {
            if (robot.Interrupted())
                return Outcome::Interrupted;
            if (const std::vector<std::size_t> failed = robot.Send(command); !failed.empty()) {
                const std::string names = Naming(robot, failed);
                result = names.empty() ? "the send failed" : "the send failed on " + names;
                return Outcome::Failed;
            }
        }
        result = "sent";
        return Outcome::Done;
    case StepKind::Sleep:
        if (!Pause(robot, step.ms))
            return Outcome::Interrupted;
        result = "slept " + std::to_string(step.ms) + " ms";
        return Outcome::Done;
    case StepKind::WaitIdle:
        return WaitIdle(step, robot, result);
    case StepKind::Query: {
        const std::vector<std::size_t> all = AllRobots(robot);
        const std::vector<int> values = robot.Query(step.variable.c_str(), all);
        if (robot.Count() < 2) {
            result = AnswerText(values.front());
            return Outcome::Done;
        }
        result.clear();
        for (std::size_t i = 0; i < all.size(); ++i)
            result += (i ? ", " : "") + robot.Label(all[i]) + "=" + AnswerText(values[i]);
        return Outcome::Done;
    }
    }
    return Outcome::Failed;
}

} // namespace

bool ParseRoutine(std::string_view text, const std::string& name, int from,
                  std::vector<RoutineStep>& steps, std::string& error) {
    std::vector<RoutineStep> result;
    PostureSet posture;
    if (from < 0)
        posture.set();
    else
        posture = OnlyPosture(from);
    std::size_t start = 0;
    for (int number = 1; start < text.size(); ++number) {
        const std::size_t newline = text.find('\n', start);
        const std::size_t end = newline == std::string_view::npos ? text.size() : newline + 1;
        std::string why;
        if (number > ROUTINE_MAX_LINES)
            why = TooBig(ROUTINE_MAX_LINES, "lines");
        else if (end > ROUTINE_MAX_BYTES)
            why = TooBig(ROUTINE_MAX_BYTES, "bytes");
        std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\n')
            line.remove_suffix(1);
        if (!line.empty() && line.back() == '\r') // written on Windows
            line.remove_suffix(1);
        if (why.empty())
            ParseLine(line, number, posture, result, why); // says why when it fails
        if (!why.empty()) {
            error = name + ":" + std::to_string(number) + ": " + why;
            return false;
        }
        start = end;
    }
    steps = std::move(result);
    return true;
}

bool ReadRoutine(const std::string& path, int from, std::vector<RoutineStep>& steps,
                 std::string& error) {
    std::string text;
    return ReadTextFile(path, ROUTINE_MAX_BYTES, text, error) &&
           ParseRoutine(text, path, from, steps, error);
}

std::string PlanLine(std::size_t number, const RoutineStep& step, bool postures) {
    std::string text =
        "step " + std::to_string(number) + ", line " + std::to_string(step.line) + ": " + step.text;
    if (postures)
        text += ": " + DescribePostures(step.before) + POSTURE_CHANGE_MARK +
                DescribePostures(step.after);
    return text;
}

RoutineEnd PlayRoutine(const std::vector<RoutineStep>& steps, const std::string& name,
                       RoutineRobot& robot, std::string& why) {
    for (std::size_t i = 0; i < steps.size(); ++i) {
        std::string result;
        const Outcome outcome =
            robot.Interrupted() ? Outcome::Interrupted : PlayStep(steps[i], robot, result);
        if (outcome == Outcome::Interrupted)
            result = "interrupted";
        if (!robot.Print(PlanLine(i + 1, steps[i], false) + ": " + result))
            return RoutineEnd::OutputGone;
        if (outcome == Outcome::Interrupted)
            return RoutineEnd::Interrupted;
        if (outcome == Outcome::Failed) {
            why = name + ":" + std::to_string(steps[i].line) + ": " + steps[i].text + ": " +
                  result + "; the run stops here";
            return RoutineEnd::Failed;
        }
    }
    return RoutineEnd::Done;
}
