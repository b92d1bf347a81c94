// roxu query: the value of any robot variable.
#include "cli/RoxuCommand.h"
#include "link/RobotVocabulary.h"
#include "link/TextLength.h"

#include <CLI/CLI.hpp>

namespace {

class RoxuQuery final : public RoxuCommand {
public:
    RoxuQuery() : RoxuCommand("query", "the value of any robot variable") {}

    std::vector<std::string> Examples() const override { return {"roxu query Batt_Rest"}; }

    void Define(CLI::App& c) override {
        c.add_option("VARIABLE", m_variable, "the robot variable's name")->required();
    }

    int Check(CommandRun& r) override {
        const std::string problem = TextLengthProblem(
            m_variable, "the variable's name", static_cast<std::size_t>(QUERY_NAME_MAX_LENGTH));
        return problem.empty() ? ROXU_EXIT_DONE : r.Usage(problem);
    }

    // query takes one robot: the troupe's only one is asked.
    int Run(CommandRun& r) override {
        const int value = r.troupe->AskTogether(m_variable.c_str(), r.troupe->All()).front();
        if (value == NO_ANSWER) {
            r.Error(m_variable + ": the robot did not answer");
            return ROXU_EXIT_NO_ANSWER;
        }
        r.Print(std::to_string(value));
        return ROXU_EXIT_DONE;
    }

private:
    std::string m_variable;
};

} // namespace

std::unique_ptr<RoxuCommand> MakeRoxuQuery() {
    return std::make_unique<RoxuQuery>();
}
