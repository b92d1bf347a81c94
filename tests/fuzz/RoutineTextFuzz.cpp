// Fuzzes the routine language: any bytes are either a routine or a list of errors with their
// lines, never a crash; whatever is accepted has its plan and its cost, and plays on a robot
// whose answers come from the input, on a virtual clock, until the user's Ctrl-C that comes
// after a bounded number of looks, so that no routine keeps a run going.
#include "catalogue/Catalogue.h"
#include "link/RobotLink.h"
#include "robots/Routine.h"
#include "tests/support/ForwardingSocketApi.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr const char* NAME = "fuzz";
// How many times the player may look for Ctrl-C before the user presses it.
constexpr int LOOKS = 500;

// Sleeps take no time: the clock is the waits' own count.
class VirtualClock final : public testing_support::ForwardingSocketApi {
public:
    void Sleep(std::uint32_t) override {}
};

// A robot that takes every command and answers from the input's bytes, no answer among them.
class FuzzRobot final : public RoutineRobot {
public:
    FuzzRobot(std::string_view answers, std::size_t robots) : m_answers(answers), m_count(robots) {}

    std::size_t Count() const override { return m_count; }
    std::vector<std::size_t> Send(const std::string& command) override {
        if (command.empty())
            std::abort();
        return {};
    }
    std::vector<int> Query(const char* variable, const std::vector<std::size_t>& robots) override {
        if (!variable || !*variable || robots.empty() || robots.size() > m_count)
            std::abort();
        std::vector<int> values;
        for (std::size_t i = 0; i < robots.size(); ++i) {
            const auto byte =
                m_answers.empty()
                    ? 0
                    : static_cast<unsigned char>(m_answers[m_next++ % m_answers.size()]);
            values.push_back(byte == 0xFF ? NO_ANSWER : byte % 4 == 0 ? 0 : byte);
        }
        return values;
    }
    bool Interrupted() override { return ++m_looks > LOOKS; }
    bool Print(const std::string& line) override {
        if (line.empty() || line.find('\n') != std::string::npos)
            std::abort();
        return true;
    }

private:
    std::string_view m_answers;
    std::size_t m_count;
    std::size_t m_next = 0;
    int m_looks = 0;
};

// A list of errors or warnings: each starts with the routine's name (and but for the count
// of the rest, its line); what follows an error on lines of its own (the closest names) is
// indented. At most ROUTINE_MAX_ERRORS of them and the count.
void CheckList(const std::string& list, bool mayBeEmpty) {
    if (list.empty()) {
        if (!mayBeEmpty)
            std::abort();
        return;
    }
    std::size_t errors = 0;
    for (std::size_t start = 0; start <= list.size();) {
        std::size_t end = list.find('\n', start);
        if (end == std::string::npos)
            end = list.size();
        const std::string_view line(list.data() + start, end - start);
        if (line.substr(0, 5) == "fuzz:")
            ++errors;
        else if (errors == 0 || line.substr(0, 2) != "  ")
            std::abort();
        start = end + 1;
    }
    if (errors > ROUTINE_MAX_ERRORS + 1)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // Where the robot starts, unknown or one of the postures, from the input's length.
    const int from = static_cast<int>(size % (POSTURE_COUNT + 1)) - 1;
    std::vector<RoutineStep> steps;
    std::string error;
    std::vector<std::string> warnings;
    if (!ParseRoutine(text, NAME, from, steps, error, &warnings)) {
        CheckList(error, false);
        return 0;
    }
    if (!error.empty() || warnings.size() > 1)
        std::abort();
    for (const std::string& w : warnings)
        CheckList(w, false);
    for (const RoutineStep& step : steps) {
        if (step.line < 1 || step.jump > steps.size() || step.end > steps.size() ||
            step.text.empty())
            std::abort();
    }
    CheckList(TroupeConditionErrors(steps, NAME), true);
    const std::vector<std::string> plan = RoutinePlan(steps, false);
    const std::vector<std::string> json = RoutinePlan(steps, true);
    if (plan.size() != steps.size() + 1 || json.size() != plan.size())
        std::abort();
    for (const std::string& line : json) {
        if (!nlohmann::json::accept(line))
            std::abort();
    }

    // Played by one robot, or by three when every condition says whose answer counts; the
    // trace and JSON as the length says.
    VirtualClock clock;
    plat::SocketApiScope scope(clock);
    const std::size_t robots = TroupeConditionErrors(steps, NAME).empty() ? 1 + 2 * (size % 2) : 1;
    FuzzRobot robot(text, robots);
    std::string why;
    const RoutineOutput output = {size % 3 != 0, size % 5 == 0};
    const RoutineEnd end = PlayRoutine(steps, NAME, robot, why, output);
    if ((end == RoutineEnd::Failed) == why.empty())
        std::abort();
    return 0;
}
