// roxu actions: the catalogue's actions from a posture, in the panel's list order, offline.
#include "catalogue/Catalogue.h"
#include "catalogue/CatalogueView.h"
#include "cli/RoxuCommand.h"
#include "link/Join.h"

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

namespace {

// Lists the catalogue's actions as text or JSON without opening a link. Check refuses a posture
// name that FindPosture does not know, so Run can look it up again and use the index untested. Run
// goes through that posture, or all of them when none was named, and gathers everything before it
// prints once. EndNames turns a set of end postures into names for the JSON, in index order.
std::vector<std::string> EndNames(const PostureSet& ends) {
    std::vector<std::string> names;
    for (int p = 0; p < POSTURE_COUNT; ++p) {
        if (ends.test(static_cast<std::size_t>(p)))
            names.emplace_back(GetPostureName(p));
    }
    return names;
}

class RoxuActions final : public RoxuCommand {
public:
    RoxuActions()
        : RoxuCommand("actions",
                      "the actions from a posture, in the panel's list order (offline)") {}

    std::vector<std::string> Examples() const override {
        return {"roxu actions SIT", "roxu actions --json"};
    }

    void Define(CLI::App& c) override {
        c.add_option("POSTURE", m_posture,
                     "the posture the actions start from (all postures when left out)");
        c.add_flag("--json", m_json, "print one JSON array");
    }

    int Check(CommandRun& r) override {
        if (!m_posture.empty() && FindPosture(m_posture) < 0)
            return r.Usage(UnknownPostureText(m_posture));
        return ROXU_EXIT_DONE;
    }

    bool TalksToRobot() const override { return false; }

    int Run(CommandRun& r) override {
        std::vector<int> postures;
        if (m_posture.empty()) {
            for (int p = 0; p < POSTURE_COUNT; ++p)
                postures.push_back(p);
        } else {
            postures.push_back(FindPosture(m_posture));
        }
        // With a single posture its name would be the same on every line, so it is put in front
        // only when several are listed.
        const bool prefixed = postures.size() > 1;
        std::vector<std::string> lines;
        auto list = nlohmann::ordered_json::array();
        for (int posture : postures) {
            // Each action once, though the catalogue has some rows twice; a name listed with
            // two end postures says both.
            for (int index : DistinctActionsInListOrder(posture)) {
                const ActionEntry& row = GetAction(index);
                const PostureSet ends = PosturesAfterAction(row.name, OnlyPosture(posture));
                if (m_json) {
                    auto object = nlohmann::ordered_json{{"from", GetPostureName(row.fromPosture)},
                                                         {"name", row.name},
                                                         {"to", GetPostureName(row.toPosture)}};
                    // "to" holds the end posture of this one row; "ends" is added only when the
                    // name can lead to more than one.
                    if (ends.count() > 1)
                        object["ends"] = EndNames(ends);
                    list.push_back(std::move(object));
                    continue;
                }
                std::string line = prefixed ? std::string(GetPostureName(posture)) + " " : "";
                line += row.name;
                // From SIT, an action that can only end in SIT gets no mark; one that may end in
                // SIT or elsewhere gets it, with all its end postures behind it.
                if (ends != OnlyPosture(posture))
                    line += std::string(POSTURE_CHANGE_MARK) + DescribePostures(ends);
                lines.push_back(std::move(line));
            }
        }
        // Without any action the JSON is still an array, [], while the text form prints nothing
        // instead of a blank line.
        if (m_json)
            r.Print(list.dump());
        else if (!lines.empty())
            r.Print(Join(lines, "\n"));
        return ROXU_EXIT_DONE;
    }

private:
    std::string m_posture;
    bool m_json = false;
};

} // namespace

std::unique_ptr<RoxuCommand> MakeRoxuActions() {
    return std::make_unique<RoxuActions>();
}
