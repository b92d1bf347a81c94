// roxu raw: any text as a command.
#include "cli/RoxuCommand.h"
#include "link/Commands.h"
#include "link/TextLength.h"

#include <CLI/CLI.hpp>

namespace {

// The longest text raw sends: the longest command the panel builds has as much room.
constexpr std::size_t RAW_TEXT_MAX_LENGTH = PLAY_COMMAND_SIZE - 1;

class RoxuRaw final : public RoxuCommand {
public:
    RoxuRaw() : RoxuCommand("raw", "any text as a command") {}

    std::vector<std::string> Examples() const override { return {"roxu raw PLAY:ACTION:SIT"}; }

    void Define(CLI::App& c) override {
        c.add_option("TEXT", m_text, "the command text, sent with its NUL")->required();
    }

    int Check(CommandRun& r) override {
        const std::string problem =
            TextLengthProblem(m_text, "the command text", RAW_TEXT_MAX_LENGTH);
        return problem.empty() ? ROXU_EXIT_DONE : r.Usage(problem);
    }

    int Run(CommandRun& r) override {
        return r.SendToAll(m_text) ? ROXU_EXIT_DONE : ROXU_EXIT_NO_ANSWER;
    }

private:
    std::string m_text;
};

} // namespace

std::unique_ptr<RoxuCommand> MakeRoxuRaw() {
    return std::make_unique<RoxuRaw>();
}
