// roxu play: a catalogue action by its name, as the panel plays it.
#include "catalogue/Catalogue.h"
#include "cli/CatalogueView.h"
#include "cli/Join.h"
#include "cli/RoxuCommand.h"
#include "link/Commands.h"

#include <CLI/CLI.hpp>

#include <algorithm>

namespace {

class RoxuPlay final : public RoxuCommand {
public:
    RoxuPlay() : RoxuCommand("play", "a catalogue action by its name, as the panel plays it") {}

    void Define(CLI::App& c) override {
        c.add_option("ACTION", m_action, "the action's name, as roxu actions lists it")->required();
        c.add_option("--from", m_from,
                     "the posture the robot is in: the action must start there, and roxu says "
                     "which posture the robot ends in")
            ->type_name("POSTURE");
    }

    int Check(CommandRun& r) override {
        if (m_from.empty()) {
            if (!RowsNamed(m_action).empty())
                return ROXU_EXIT_DONE;
            return r.Usage(NoSuchActionText(m_action));
        }
        const int posture = FindPosture(m_from);
        if (posture < 0)
            return r.Usage(UnknownPostureText(m_from));
        const char* postureName = GetPostureName(posture);
        if (!RowsNamed(m_action, posture).empty())
            return ROXU_EXIT_DONE;
        if (CountActionsFrom(posture) == 0)
            return r.Usage(m_action + ": no action starts from " + postureName);
        const std::vector<int> elsewhere = RowsNamed(m_action);
        const std::string why = elsewhere.empty()
                                    ? m_action + ": no such action"
                                    : m_action + " starts from " +
                                          GetPostureName(GetAction(elsewhere.front()).fromPosture) +
                                          ", not from " + postureName;
        return r.Usage(why + "; " + ClosestNamesText(m_action, posture));
    }

    bool TakesSeveralRobots() const override { return true; }

    int Run(CommandRun& r) override {
        char command[PLAY_COMMAND_SIZE];
        FormatPlayCommand(command, m_action.c_str());
        if (r.Several()) {
            // Every robot must have passed its model check; then all play together.
            if (!r.TroupeComplete())
                return ROXU_EXIT_NO_ROBOT;
            if (const auto failed = r.troupe->SendTogether(command, r.troupe->All());
                !failed.empty())
                return r.TroupeSendFailed(failed);
        } else if (!r.SendCommandText(command)) {
            return ROXU_EXIT_NO_ANSWER;
        }
        if (m_from.empty())
            return ROXU_EXIT_DONE;
        // A name listed twice may lead to two postures; the robot's own choice decides.
        std::vector<std::string> ends;
        for (int row : RowsNamed(m_action, FindPosture(m_from))) {
            const std::string name = GetPostureName(GetAction(row).toPosture);
            if (std::find(ends.begin(), ends.end(), name) == ends.end())
                ends.push_back(name);
        }
        r.Print(Join(ends, " or "));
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
