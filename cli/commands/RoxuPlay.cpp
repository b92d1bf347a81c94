// roxu play: a catalogue action by its name, as the panel plays it.
#include "catalogue/CatalogueView.h"
#include "cli/RoxuCommand.h"
#include "link/Commands.h"

#include <CLI/CLI.hpp>

namespace {

class RoxuPlay final : public RoxuCommand {
public:
    RoxuPlay() : RoxuCommand("play", "a catalogue action by its name, as the panel plays it") {}

    std::vector<std::string> Examples() const override {
        return {"roxu play L_PHUMAN.M_GREET.S_HI.stand --from STAND",
                "roxu play greet            # lists the greetings"};
    }

    void Define(CLI::App& c) override {
        c.add_option("ACTION", m_action, "the action's name, as roxu actions lists it")->required();
        c.add_option("--from", m_from,
                     "the posture the robot is in: the action must start there (or from ANY, "
                     "which plays anywhere), and roxu says which posture the robot ends in")
            ->type_name("POSTURE");
    }

    int Check(CommandRun& r) override {
        // Any case is taken; the robot gets the catalogue's own spelling.
        if (const std::string spelling = ActionSpelling(m_action); !spelling.empty())
            m_action = spelling;
        if (m_from.empty()) {
            if (!RowsNamed(m_action).empty())
                return ROXU_EXIT_DONE;
            return r.Usage(NoSuchActionText(m_action));
        }
        const int posture = FindPosture(m_from);
        if (posture < 0)
            return r.Usage(UnknownPostureText(m_from));
        if (PosturesAfterAction(m_action, OnlyPosture(posture)).any())
            return ROXU_EXIT_DONE;
        const std::string why = RowsNamed(m_action).empty()
                                    ? m_action + ": no such action"
                                    : NotFromText(m_action, OnlyPosture(posture));
        return r.Usage(why + "; " + ClosestNamesText(m_action, posture));
    }

    bool TakesSeveralRobots() const override { return true; }

    int Run(CommandRun& r) override {
        char command[PLAY_COMMAND_SIZE];
        FormatPlayCommand(command, m_action.c_str());
        if (!r.SendToAll(command))
            return ROXU_EXIT_NO_ANSWER;
        // A name listed twice may lead to two postures; the robot's own choice decides.
        if (!m_from.empty())
            r.Print(
                DescribePostures(PosturesAfterAction(m_action, OnlyPosture(FindPosture(m_from)))));
        return ROXU_EXIT_DONE;
    }

private:
    std::string m_action;
    std::string m_from;
};

} // namespace

std::unique_ptr<RoxuCommand> MakeRoxuPlay() {
    return std::make_unique<RoxuPlay>();
}
