// roxu status: the six values the panel shows, once or again and again until interrupted.
#include "cli/RoxuCommand.h"
#include "platform/Winsock.h"
#include "robots/RobotSession.h"
#include "robots/StatusSample.h"
#include "robots/Troupe.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <sstream>

namespace {

constexpr double DEFAULT_WATCH_SECONDS = 3;
constexpr double MIN_WATCH_SECONDS = 0.1;
constexpr double MAX_WATCH_SECONDS = 86400;
// What a robot's line says when none of its questions got an answer, when its connection
// was found ended, and while it is being opened again.
constexpr const char* NO_ANSWER_TEXT = "no answer";
constexpr const char* CLOSED_TEXT = "the robot closed the connection";
constexpr const char* LOST_TEXT = "the connection is closed; opening it again";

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
        c.add_flag("--once-lost", m_onceLost,
                   "with --watch: end at the first sample without an answer, instead of going "
                   "on and opening a closed connection again every 2 s")
            ->needs(m_watchOption);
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
    // each one's result. A robot whose connection ended is opened again every 2 s, as drive
    // does, unless --once-lost.
    int Run(CommandRun& r) override {
        Troupe& troupe = *r.troupe;
        const bool noneOpened = troupe.NotOpened().size() == troupe.Size();
        if (m_watch && !noneOpened)
            r.CatchInterrupt();
        m_lost.assign(troupe.Size(), false);
        const auto pauseMs = static_cast<unsigned>(m_watchSeconds * 1000 + 0.5);
        for (bool first = true;; first = false) {
            const std::vector<RobotResult> results = Round(r, troupe);
            if (!r.PrintEach(results, m_json, !first))
                return ROXU_EXIT_DONE;
            if (noneOpened) {
                r.Error("no robot could be opened");
                return ROXU_EXIT_NO_ROBOT;
            }
            const auto answered =
                std::count_if(results.begin(), results.end(),
                              [](const RobotResult& result) { return result.problem.empty(); });
            const bool goOn = m_watch && !m_onceLost;
            if (answered == 0 && !goOn) {
                // One robot whose connection ended says so; else the robots said nothing.
                if (!r.Several() && m_lost[0]) {
                    r.Error(CLOSED_TEXT);
                    return ROXU_EXIT_NO_ANSWER;
                }
                return r.NoRobotAnswered();
            }
            if (!m_watch || !WaitAndReopen(r, troupe, pauseMs))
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
    // One sample of each robot, in the troupe's order; a robot whose connection is found
    // ended is lost from then on.
    std::vector<RobotResult> Round(CommandRun& r, Troupe& troupe) {
        std::vector<StatusSample> samples(troupe.Size());
        std::vector<std::size_t> asked;
        for (std::size_t robot : troupe.All()) {
            if (troupe.Opened(robot) && !m_lost[robot])
                asked.push_back(robot);
        }
        troupe.EachTogether(asked, [&](std::size_t robot) {
            CRobotLink& link = troupe.Link(robot);
            samples[robot] =
                TakeStatusSample([&link](const char* variable) { return link.Query(variable); });
        });
        const std::string time = IsoTimeText(r.WallClockMs());
        std::vector<RobotResult> results;
        for (std::size_t robot : troupe.All()) {
            RobotResult result{FormatStatusLine(samples[robot]), StatusJson(samples[robot]), ""};
            if (m_watch && m_json)
                result.json["time"] = time;
            const bool wasLost = m_lost[robot];
            if (!wasLost && troupe.Opened(robot) && !samples[robot].AnyAnswer() &&
                !troupe.Link(robot).Drain()) {
                // A quiet robot leaves nothing waiting; a closed or reset connection ends.
                m_lost[robot] = true;
                troupe.Link(robot).Close();
                m_nextAttemptMs = plat::WaitedMs() + RobotSession::RECONNECT_PERIOD_MS;
                if (m_watch && !m_onceLost)
                    r.Error(Name(r, robot) + ": " + CLOSED_TEXT + "; opening it again every " +
                            std::to_string(RobotSession::RECONNECT_PERIOD_MS / 1000) + " s");
            }
            if (m_lost[robot])
                result.problem = wasLost ? LOST_TEXT : CLOSED_TEXT;
            else if (!troupe.Opened(robot))
                result.problem = "not opened: " + troupe.OpenError(robot);
            else if (!samples[robot].AnyAnswer())
                result.problem = NO_ANSWER_TEXT;
            results.push_back(std::move(result));
        }
        return results;
    }

    // The pause between samples; meanwhile each lost robot is opened again when due.
    bool WaitAndReopen(CommandRun& r, Troupe& troupe, unsigned pauseMs) {
        const std::uint64_t end = plat::WaitedMs() + pauseMs;
        for (;;) {
            const std::uint64_t now = plat::WaitedMs();
            if (now >= end)
                return true;
            const bool anyLost = std::find(m_lost.begin(), m_lost.end(), true) != m_lost.end();
            const std::uint64_t until =
                anyLost ? std::min(end, std::max(now, m_nextAttemptMs)) : end;
            if (until > now && !r.Wait(static_cast<unsigned>(until - now)))
                return false;
            if (!anyLost || plat::WaitedMs() < m_nextAttemptMs)
                continue;
            std::vector<std::size_t> lost;
            for (std::size_t robot : troupe.All()) {
                if (m_lost[robot])
                    lost.push_back(robot);
            }
            troupe.EachTogether(lost, [&troupe](std::size_t robot) { troupe.Reopen(robot); });
            for (std::size_t robot : lost) {
                if (!troupe.Opened(robot))
                    continue;
                m_lost[robot] = false;
                r.Error(Name(r, robot) + ": connected again");
            }
            m_nextAttemptMs = plat::WaitedMs() + RobotSession::RECONNECT_PERIOD_MS;
            if (r.Interrupted())
                return false;
        }
    }

    static std::string Name(CommandRun& r, std::size_t robot) {
        return r.Several() ? r.troupe->Member(robot).Label()
                           : AddressText(r.troupe->Member(robot).address);
    }

    bool m_json = false;
    bool m_onceLost = false;
    std::vector<bool> m_lost;          // the robots whose connection ended, while watching
    std::uint64_t m_nextAttemptMs = 0; // on the waiting clock
    std::string m_watchText;
    CLI::Option* m_watchOption = nullptr;
    bool m_watch = false;
    double m_watchSeconds = DEFAULT_WATCH_SECONDS;
};

} // namespace

std::unique_ptr<RoxuCommand> MakeRoxuStatus() {
    return std::make_unique<RoxuStatus>();
}
