// roxu postures: the postures, with how many actions start from each, offline.
#include "catalogue/Catalogue.h"
#include "catalogue/CatalogueView.h"
#include "cli/RoxuCommand.h"
#include "link/Join.h"

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

namespace {

class RoxuPostures final : public RoxuCommand {
public:
    RoxuPostures()
        : RoxuCommand("postures", "the postures, with how many actions start from each (offline)") {
    }

    std::vector<std::string> Examples() const override { return {"roxu postures"}; }

    void Define(CLI::App& c) override { c.add_flag("--json", m_json, "print one JSON array"); }

    bool TalksToRobot() const override { return false; }

    int Run(CommandRun& r) override {
        auto list = nlohmann::ordered_json::array();
        std::vector<std::string> lines;
        for (int p = 0; p < POSTURE_COUNT; ++p) {
            const int count = CountActionsFrom(p);
            list.push_back({{"name", GetPostureName(p)}, {"actions", count}});
            lines.push_back(std::string(GetPostureName(p)) + " " + std::to_string(count));
        }
        r.Print(m_json ? list.dump() : Join(lines, "\n"));
        return ROXU_EXIT_DONE;
    }

private:
    bool m_json = false;
};

} // namespace

std::unique_ptr<RoxuCommand> MakeRoxuPostures() {
    return std::make_unique<RoxuPostures>();
}
