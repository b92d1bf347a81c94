// roxu status: the six values the panel shows, once or again and again until interrupted.
#include "cli/RoxuCommand.h"
#include "robots/StatusSample.h"
#include "robots/Troupe.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <sstream>

namespace {

constexpr double DEFAULT_WATCH_SECONDS = 3;
constexpr double MIN_WATCH_SECONDS = 0.1;
constexpr double MAX_WATCH_SECONDS = 86400;
// What a robot's line says when none of its questions got an answer.
constexpr const char* NO_ANSWER_TEXT = "no answer";

class RoxuStatus final : public RoxuCommand {
public:
    RoxuStatus()
        : RoxuCommand("status", "the six values the panel shows: battery, busy, ball, bone, "
                                "distances") {}

    std::vector<std::string> Examples() const override {
        return {"roxu -a 192.168.1.23 status", "roxu status --watch 1 --json"};
    }

    void Define(CLI::App& c) override {
        c.add_flag("--json", m_json, "print one JSON object per sample");
        // Taken as text: what an option without its value holds is read by Check.
        std::ostringstream help;
        help << "repeat, waiting SECONDS (default " << DEFAULT_WATCH_SECONDS
             << ") between samples, until interrupted";
        m_watchOption = c.add_option("--watch", m_watchText, help.str())
                            ->expected(0, 1)
                            ->type_name("[SECONDS]");
    }

    int Check(CommandRun& r) override {
        if (!m_watchOption || m_watchOption->count() == 0)
            return ROXU_EXIT_DONE;
        m_watch = true;
        if (m_watchText.empty())
            return ROXU_EXIT_DONE;
        std::istringstream in(m_watchText);
        double seconds = 0;
        if (!(in >> seconds) || !in.eof() || seconds < MIN_WATCH_SECONDS ||
            seconds > MAX_WATCH_SECONDS) {
            std::ostringstream range;
            range << MIN_WATCH_SECONDS << " to " << MAX_WATCH_SECONDS;
            return r.Usage("--watch " + m_watchText + ": not a number of seconds from " +
                           range.str());
        }
        m_watchSeconds = seconds;
        return ROXU_EXIT_DONE;
    }

    bool TakesSeveralRobots() const override { return true; }
    bool GoesOnWithoutSome() const override { return true; }

    // Round after round while watching: every robot that opened asked side by side, then
    // each one's result.
    int Run(CommandRun& r) override {
        Troupe& troupe = *r.troupe;
        const bool noneOpened = troupe.NotOpened().size() == troupe.Size();
        if (m_watch && !noneOpened)
            r.CatchInterrupt();
        const auto pauseMs = static_cast<unsigned>(m_watchSeconds * 1000 + 0.5);
        for (bool first = true;; first = false) {
            const std::vector<RobotResult> results = Round(troupe);
            if (!r.PrintEach(results, m_json, !first))
                return ROXU_EXIT_DONE;
            if (noneOpened) {
                r.Error("no robot could be opened");
                return ROXU_EXIT_NO_ROBOT;
            }
            const auto answered =
                std::count_if(results.begin(), results.end(),
                              [](const RobotResult& result) { return result.problem.empty(); });
            if (answered == 0)
                return r.NoRobotAnswered();
            if (!m_watch || !r.Wait(pauseMs))
                return static_cast<std::size_t>(answered) == results.size() ? ROXU_EXIT_DONE
                                                                            : ROXU_EXIT_NO_ANSWER;
        }
    }

    // A program reading the samples gets an object that says why there is none.
    void NotOpened(CommandRun& r) override {
        if (!m_json)
            return;
        nlohmann::ordered_json object = {{"address", AddressText(r.address)},
                                         {"answered", false},
                                         {"reason", r.troupe->OpenError(0)}};
        if (const int model = r.troupe->AnsweredModel(0); model != NO_ANSWER)
            object["model"] = model;
        r.Print(object.dump());
    }

private:
    // One sample of each robot, in the troupe's order.
    static std::vector<RobotResult> Round(Troupe& troupe) {
        std::vector<StatusSample> samples(troupe.Size());
        std::vector<std::size_t> opened;
        for (std::size_t robot : troupe.All()) {
            if (troupe.Opened(robot))
                opened.push_back(robot);
        }
        troupe.EachTogether(opened, [&](std::size_t robot) {
            CRobotLink& link = troupe.Link(robot);
            samples[robot] =
                TakeStatusSample([&link](const char* variable) { return link.Query(variable); });
        });
        std::vector<RobotResult> results;
        for (std::size_t robot : troupe.All()) {
            RobotResult result{FormatStatusLine(samples[robot]), StatusJson(samples[robot]), ""};
            if (!troupe.Opened(robot))
                result.problem = "not opened: " + troupe.OpenError(robot);
            else if (!samples[robot].AnyAnswer())
                result.problem = NO_ANSWER_TEXT;
            results.push_back(std::move(result));
        }
        return results;
    }

    bool m_json = false;
    std::string m_watchText;
    CLI::Option* m_watchOption = nullptr;
    bool m_watch = false;
    double m_watchSeconds = DEFAULT_WATCH_SECONDS;
};

} // namespace

std::unique_ptr<RoxuCommand> MakeRoxuStatus() {
    return std::make_unique<RoxuStatus>();
}
