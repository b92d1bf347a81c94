// roxu send: the panel's commands by their short names, in order.
#include "cli/RoxuCommand.h"
#include "platform/Winsock.h"
#include "robots/Vocabulary.h"

#include <CLI/CLI.hpp>

namespace {

constexpr unsigned MAX_PAUSE_MS = 3600000;

class RoxuSend final : public RoxuCommand {
public:
    RoxuSend() : RoxuCommand("send", "the panel's commands by short name, in order") {}

    std::vector<std::string> Examples() const override {
        return {"roxu send stand look up",
                "printf 'send fwd\\nsleep 2000\\nsend stop\\n' | roxu run -   # walk 2 s"};
    }

    void Define(CLI::App& c) override {
        c.add_option("COMMAND", m_commands,
                     "one or more of " + CommandNames() + ", look " + LookDirections())
            ->required();
        c.add_option("--pause", m_pauseMs, "wait MS more between the commands")
            ->type_name("MS")
            ->check(CLI::Range(0u, MAX_PAUSE_MS));
    }

    // Every word is translated before the link opens.
    int Check(CommandRun& r) override {
        std::string error;
        if (!TranslateCommands(m_commands, m_texts, error))
            return r.Usage(error);
        return ROXU_EXIT_DONE;
    }

    bool TakesSeveralRobots() const override { return true; }

    // Each command to every robot together; the first that fails ends the run.
    int Run(CommandRun& r) override {
        for (std::size_t i = 0; i < m_texts.size(); ++i) {
            if (i > 0 && m_pauseMs > 0)
                plat::Sleep(m_pauseMs);
            if (!r.SendToAll(m_texts[i]))
                return ROXU_EXIT_NO_ANSWER;
        }
        return ROXU_EXIT_DONE;
    }

private:
    std::vector<std::string> m_commands;
    unsigned m_pauseMs = 0;
    std::vector<std::string> m_texts;
};

} // namespace

std::unique_ptr<RoxuCommand> MakeRoxuSend() {
    return std::make_unique<RoxuSend>();
}
