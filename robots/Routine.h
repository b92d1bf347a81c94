// A routine for roxu run: a text file of steps, read and checked whole before anything is
// sent, then played step by step on the robot.
#pragma once

#include "catalogue/CatalogueView.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

enum class StepKind {
    Send,
    Look,
    Play,
    Sleep,
    WaitIdle,
    Query, // what the robot gets
    Repeat,
    While,
    Until,
    If,
    ElseIf,
    Else,
    End, // the blocks around them
    Define,
    Do,
    Say // moves of one's own, and a line for whoever follows the run
};

// A test of the status reading, asked of the robot each time it is reached.
struct Condition {
    enum class Kind { Compare, Seen, Busy, Not, And, Or } kind = Kind::Compare;
    std::string variable;         // Compare, Seen, Busy: what the robot is asked
    std::string op;               // Compare: < <= > >= == !=
    int value = 0;                // Compare
    std::vector<Condition> parts; // Not: one, And and Or: two or more
};
// Whose answer counts when several robots play: none only for one robot.
enum class Quantifier { None, Any, All };

struct RoutineStep {
    StepKind kind = StepKind::Send;
    int line = 0;
    std::string text;                  // the step as written, its words single-spaced
    std::vector<std::string> commands; // send, look, play: what goes to the robot, in order
    unsigned ms = 0;                   // sleep: the pause; wait idle: how long to wait at most
    std::string variable;              // query
    PostureSet before, after;          // where the robot may be before and after the step
    // The blocks: repeat's count; the condition of while, until, if and else if.
    unsigned count = 0;
    std::shared_ptr<const Condition> condition;
    Quantifier quantifier = Quantifier::None;
    // Where the play goes on: for repeat, while, until, if and else if, the step after the
    // block (or the next branch) when the condition says so; for end, the block's first step.
    std::size_t jump = 0;
    // For else and else if: the end of their if, where a branch that ran through goes on.
    // For do: the define it plays.
    std::size_t end = 0;
};

// A routine is a short script: anything bigger is a mistake (or not a routine at all), and
// is refused before it takes much memory or time.
constexpr std::size_t ROUTINE_MAX_BYTES = 1 << 20;
constexpr int ROUTINE_MAX_LINES = 10000;
// The longest sleep and the longest wait for the robot to become idle.
constexpr unsigned ROUTINE_MAX_MS = 3600000;
constexpr unsigned WAIT_IDLE_DEFAULT_MS = 30000;
// How often wait idle asks whether the robot still performs.
constexpr unsigned WAIT_IDLE_POLL_MS = 200;
// The most times a repeat plays its block, how deep blocks and conditions nest, and how many
// errors a check lists.
constexpr unsigned ROUTINE_MAX_REPEAT = 1000000;
constexpr int ROUTINE_MAX_DEPTH = 32;
constexpr std::size_t ROUTINE_MAX_ERRORS = 20;

// Checks a routine's text, named name in messages. from is the posture the robot starts in,
// or -1 when it is not known; from there each step's postures are followed through the
// catalogue over every path (an if's branches together, a loop until nothing more is
// possible), and an action played where the robot may be in a posture it does not start from
// is an error. False, with error "NAME:LINE: why" for each error (the first
// ROUTINE_MAX_ERRORS of them, one a line, in the file's order), when anything is wrong.
// What is not wrong but likely a mistake (a move defined and never played) goes to warnings,
// "NAME:LINE: why" each, when given.
bool ParseRoutine(std::string_view text, const std::string& name, int from,
                  std::vector<RoutineStep>& steps, std::string& error,
                  std::vector<std::string>* warnings = nullptr);
// Reads at most ROUTINE_MAX_BYTES and one more of the file at path, and parses that.
bool ReadRoutine(const std::string& path, int from, std::vector<RoutineStep>& steps,
                 std::string& error, std::vector<std::string>* warnings = nullptr);

// The errors of a routine played by several robots: each condition must say whose answer
// counts (any or all). Empty when there are none.
std::string TroupeConditionErrors(const std::vector<RoutineStep>& steps, const std::string& name);

// The plan's line for a step: "step 2, line 4: play NAME", and with postures "... STAND -> SIT".
std::string PlanLine(std::size_t number, const RoutineStep& step, bool postures);

// What a routine without a condition costs at least: the commands it sends (each with the
// sender's settling pause) and the time its sleeps and those pauses take. A condition makes
// both depend on the robot's answers: then known is false and conditionLine names the first
// that may be tested.
// Counts beyond what 64 bits hold stop at their largest value, with saturated set.
struct RoutineCost {
    bool known = true;
    int conditionLine = 0;
    std::uint64_t commands = 0;
    std::uint64_t ms = 0;
    bool saturated = false;
};
RoutineCost LeastCost(const std::vector<RoutineStep>& steps);

// roxu run --dry-run: every step's plan line with the postures it may see, then a summary of
// the cost; with json, one JSON object a line instead.
std::vector<std::string> RoutinePlan(const std::vector<RoutineStep>& steps, bool json);

// What playing a routine needs of the robots and the user. A routine plays on one robot or on
// several together: every step goes to all of them, and the next step waits for all.
class RoutineRobot {
public:
    virtual ~RoutineRobot() = default;
    // How many robots play the routine, and what each is called in the results.
    virtual std::size_t Count() const { return 1; }
    virtual std::string Label(std::size_t robot) const { return "robot " + std::to_string(robot); }
    // A command to every robot at once, as the panel sends it (the pause and the drain
    // included, one for all): the robots whose send failed, none when all went out.
    virtual std::vector<std::size_t> Send(const std::string& command) = 0;
    // A variable of each robot listed, asked side by side: the answers in the same order, the
    // link's value for no answer where a robot gave none.
    virtual std::vector<int> Query(const char* variable,
                                   const std::vector<std::size_t>& robots) = 0;
    // True once the user has asked the run to stop.
    virtual bool Interrupted() = 0;
    // One line of results; false once nobody reads them any more.
    virtual bool Print(const std::string& line) = 0;
};

enum class RoutineEnd { Done, Failed, Interrupted, OutputGone };

// How a run reports itself. trace adds, in the run's order, a line when each step begins,
// one for each command sent and for each question's answers, and one for what a condition
// decided, each "trace: line N: STEP: what happened" (a condition's "Pink_Ball=1 -> true").
// json writes every line as a JSON object instead, one an event: "event" is step, send,
// answers, condition or result (the step's result line, the only one without trace).
struct RoutineOutput {
    bool trace = false;
    bool json = false;
};

// Plays the steps of the routine called name in order and prints one line per step with its
// result. Stops at the first step that fails (why then says "NAME:LINE: what happened", with
// the robots it happened to when there are several), on an interrupt, or once nobody reads.
RoutineEnd PlayRoutine(const std::vector<RoutineStep>& steps, const std::string& name,
                       RoutineRobot& robot, std::string& why, const RoutineOutput& output = {});
