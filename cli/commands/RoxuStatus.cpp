// roxu status: the six values the panel shows, once or again and again until interrupted.
#include "cli/RoxuCommand.h"
#include "link/Join.h"
#include "robots/StatusSample.h"
#include "robots/Troupe.h"

#include <CLI/CLI.hpp>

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

    int Run(CommandRun& r) override {
        if (r.Several())
            return RunTogether(r);
        auto query = [&r](const char* variable) { return r.Link().Query(variable); };
        if (m_watch)
            r.CatchInterrupt();
        const auto pauseMs = static_cast<unsigned>(m_watchSeconds * 1000 + 0.5);
        for (;;) {
            const StatusSample sample = TakeStatusSample(query);
            if (!r.Print(m_json ? StatusJson(sample).dump() : FormatStatusLine(sample)))
                return ROXU_EXIT_DONE;
            if (!sample.AnyAnswer()) {
                r.Error("the robot did not answer");
                return ROXU_EXIT_NO_ANSWER;
            }
            if (!m_watch || !r.Wait(pauseMs))
                return ROXU_EXIT_DONE;
        }
    }

private:
    // One round over every robot: each opened robot asked side by side, then one line each
    // (or one array) in the troupe's order. The status that the round gives; printed false
    // once nobody reads, answered the count of robots that answered.
    int Round(CommandRun& r, Troupe& troupe, bool& printed, int& answered) {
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
        nlohmann::ordered_json list = nlohmann::ordered_json::array();
        std::vector<std::string> lines;
        bool all = true;
        for (std::size_t robot : troupe.All()) {
            const TroupeMember& member = troupe.Member(robot);
            std::string problem;
            if (!troupe.Opened(robot))
                problem = "not opened: " + troupe.OpenError(robot);
            else if (!samples[robot].AnyAnswer())
                problem = NO_ANSWER_TEXT;
            all = all && problem.empty();
            answered += problem.empty() ? 1 : 0;
            if (m_json) {
                nlohmann::ordered_json object = {{"address", member.AddressText()},
                                                 {"label", member.Label()}};
                object.update(StatusJson(samples[robot]));
                object["error"] = problem.empty() ? nlohmann::ordered_json(nullptr)
                                                  : nlohmann::ordered_json(problem);
                list.push_back(object);
            } else {
                lines.push_back(member.Label() + ": " +
                                (problem.empty() ? FormatStatusLine(samples[robot]) : problem));
            }
        }
        printed = m_json ? r.Print(list.dump()) : r.Print(Join(lines, "\n"));
        return all ? ROXU_EXIT_DONE : ROXU_EXIT_NO_ANSWER;
    }

    int RunTogether(CommandRun& r) {
        Troupe& troupe = *r.troupe;
        const bool noneOpened = troupe.NotOpened().size() == troupe.Size();
        if (m_watch && !noneOpened)
            r.CatchInterrupt();
        const auto pauseMs = static_cast<unsigned>(m_watchSeconds * 1000 + 0.5);
        for (bool first = true;; first = false) {
            if (!first && !m_json && !r.Print("")) // a blank line between rounds
                return ROXU_EXIT_DONE;
            int answered = 0;
            bool printed = true;
            const int code = Round(r, troupe, printed, answered);
            if (!printed)
                return ROXU_EXIT_DONE;
            if (noneOpened) {
                r.Error("no robot could be opened");
                return ROXU_EXIT_NO_ROBOT;
            }
            if (answered == 0) {
                r.Error("no robot answered");
                return ROXU_EXIT_NO_ANSWER;
            }
            if (!m_watch || !r.Wait(pauseMs))
                return code;
        }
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
