// roxu run: a routine from a file, checked whole before its first step, then played.
#include "catalogue/CatalogueView.h"
#include "cli/RoxuCommand.h"
#include "platform/DialogTemplate.h"
#include "res/Resource.h"
#include "robots/Routine.h"
#include "robots/TroupeRoutineRobot.h"

#include <CLI/CLI.hpp>

namespace {

// The file name that stands for standard input, and what messages call it.
constexpr const char* STANDARD_INPUT_FILE = "-";
constexpr const char* STANDARD_INPUT_NAME = "(standard input)";

class RoxuRun final : public RoxuCommand {
public:
    RoxuRun() : RoxuCommand("run", "a routine from a file, checked whole before its first step") {}

    std::vector<std::string> Examples() const override {
        return {"roxu run --dry-run --from STAND wave.txt", "roxu run --trace wave.txt"};
    }

    void Define(CLI::App& c) override {
        c.add_option("FILE", m_file,
                     "the routine (- for standard input): one step a line (send NAME..., look "
                     "DIRECTION, play ACTION, "
                     "sleep MS, wait idle [TIMEOUT_MS], query VARIABLE), blocks closed by end "
                     "(repeat N; while, until, if CONDITION; else if CONDITION; else; define "
                     "NAME, a move played by do NAME), say TEXT, # for "
                     "comments. A condition: ball seen, bone seen, busy, battery|distance|cliff "
                     "OP N, var NAME OP N, with not, and, or, parentheses (OP: < <= > >= == !=); "
                     "with several robots it starts with any or all")
            ->required();
        c.add_flag("--dry-run", m_dryRun,
                   "check the routine and print its plan (each step with the postures it may "
                   "see, and what the whole costs at least); send nothing");
        c.add_flag("--trace", m_output.trace,
                   "print each step as it begins, each command sent, each answer and what each "
                   "condition decided, on lines \"trace: line N: STEP: ...\"");
        c.add_flag("--json", m_output.json, "print one JSON object a line, one for each event");
        c.add_option("--from", m_from,
                     "the posture the robot starts in: each action must start where the one "
                     "before left it")
            ->type_name("POSTURE");
    }

    int Check(CommandRun& r) override {
        int from = -1;
        if (!m_from.empty() && (from = FindPosture(m_from)) < 0)
            return r.Usage(UnknownPostureText(m_from));
        std::string error;
        std::vector<std::string> warnings;
        if (m_file == STANDARD_INPUT_FILE) {
            const std::optional<std::string> text =
                r.Around().standardInput ? r.Around().standardInput(ROUTINE_MAX_BYTES)
                                         : std::nullopt;
            m_file = STANDARD_INPUT_NAME;
            if (!text)
                return r.Usage(m_file + ": cannot be read");
            if (!ParseRoutine(*text, m_file, from, m_routine, error, &warnings))
                return r.Usage(error);
        } else if (!ReadRoutine(m_file, from, m_routine, error, &warnings)) {
            return r.Usage(error);
        }
        for (const std::string& warning : warnings)
            r.Error(warning);
        return ROXU_EXIT_DONE;
    }

    bool TalksToRobot() const override { return !m_dryRun; }
    bool TakesSeveralRobots() const override { return true; }

    int Run(CommandRun& r) override {
        // Several robots answer a condition each: the routine must say whose answer counts.
        if (r.Several()) {
            if (const std::string errors = TroupeConditionErrors(m_routine, m_file);
                !errors.empty())
                return r.Usage(errors);
        }
        if (m_dryRun) {
            for (const std::string& line : RoutinePlan(m_routine, m_output.json)) {
                if (!r.Print(line))
                    break;
            }
            return ROXU_EXIT_DONE;
        }
        // Each step goes to every robot together.
        TroupeRoutineRobot robot(
            *r.troupe, [&r] { return r.Interrupted(); },
            [&r](const std::string& line) { return r.Print(line); });
        r.CatchInterrupt();
        std::string why;
        const RoutineEnd end = PlayRoutine(m_routine, m_file, robot, why, m_output);
        if (end == RoutineEnd::Done)
            return ROXU_EXIT_DONE;
        // However the run ends early, it never leaves a robot walking whose link still works.
        robot.StopWalking();
        if (end == RoutineEnd::Interrupted)
            return ROXU_EXIT_INTERRUPTED;
        if (end == RoutineEnd::OutputGone)
            return ROXU_EXIT_DONE;
        if (!robot.Failed().empty())
            r.Error(FindStringResource(IDS_SEND_FAILED));
        r.Error(why);
        return ROXU_EXIT_NO_ANSWER;
    }

private:
    std::string m_file;
    bool m_dryRun = false;
    RoutineOutput m_output;
    std::string m_from;
    std::vector<RoutineStep> m_routine; // checked before the troupe opens
};

} // namespace

std::unique_ptr<RoxuCommand> MakeRoxuRun() {
    return std::make_unique<RoxuRun>();
}
