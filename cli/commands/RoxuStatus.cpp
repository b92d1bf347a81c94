// roxu status: the six values the panel shows, once or again and again until interrupted.
#include "cli/RoxuCommand.h"
#include "cli/StatusSample.h"

#include <CLI/CLI.hpp>

#include <sstream>

namespace {

constexpr double DEFAULT_WATCH_SECONDS = 3;
constexpr double MIN_WATCH_SECONDS = 0.1;
constexpr double MAX_WATCH_SECONDS = 86400;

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

    int Run(CommandRun& r) override {
        auto query = [&r](const char* variable) { return r.link.Query(variable); };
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
