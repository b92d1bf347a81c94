// roxu serve's link thread: orders and status questions take turns on the one link.
#include "cli/serve/ServeRobot.h"

#include "link/AddressText.h"
#include "link/Commands.h"
#include "link/StatusMonitor.h"
#include "robots/SteadyClock.h"
#include "robots/Troupe.h"
#include "robots/Vocabulary.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <regex>

namespace {

constexpr const char* LINK_OPEN = "open";
constexpr const char* LINK_SILENT = "silent";
constexpr const char* LINK_LOST = "lost";
constexpr const char* LINK_RECONNECTING = "reconnecting"; // lost, and opened again now and then

// A value as the page reads it: null before its question, -1 for no answer, else the number,
// and for a flag 1 or 0 as the status reading reads the robot's number.
nlohmann::json Value(const StatusValue& v, std::optional<bool> flag = std::nullopt) {
    switch (v.state) {
    case AnswerState::NotAsked:
        return nullptr;
    case AnswerState::NoAnswer:
        return NO_ANSWER;
    case AnswerState::Answered:
        break;
    }
    return flag ? (*flag ? 1 : 0) : v.answer;
}

// A routine's steps to the one robot of serve: each command through the session, so that it
// knows whether the robot walks; each question straight on the link, between the commands.
class SessionRoutineRobot final : public RoutineRobot {
public:
    SessionRoutineRobot(RobotSession& session, SessionLink& link, std::function<bool()> interrupted,
                        std::function<void(const std::string&)> print)
        : m_session(session), m_link(link), m_interrupted(std::move(interrupted)),
          m_print(std::move(print)) {}

    std::vector<std::size_t> Send(const std::string& command) override {
        SessionCommand sent{command, command, false, "", ""};
        for (const NamedCommand& named : NamedCommands()) {
            if (named.text == command)
                sent = CommandOf(named);
        }
        if (m_session.Send(sent) == SendOutcome::Sent)
            return {};
        return {0};
    }
    std::vector<int> Query(const char* variable, const std::vector<std::size_t>&) override {
        bool gone = false;
        return {m_link.Query(variable, gone)};
    }
    bool Interrupted() override { return m_interrupted(); }
    bool Print(const std::string& line) override {
        m_print(line);
        return true;
    }

private:
    RobotSession& m_session;
    SessionLink& m_link;
    std::function<bool()> m_interrupted;
    std::function<void(const std::string&)> m_print;
};

// The line a result line of the run names: "step 2, line 4: ..." is line 4.
int ResultLine(const std::string& text) {
    static const std::regex line(R"(line (\d+))");
    std::smatch match;
    return std::regex_search(text, match, line) ? std::stoi(match[1]) : 0;
}

const char* EndName(RoutineEnd end) {
    switch (end) {
    case RoutineEnd::Done:
        return "done";
    case RoutineEnd::Failed:
        return "failed";
    case RoutineEnd::Interrupted:
    case RoutineEnd::OutputGone:
        break;
    }
    return "interrupted";
}

} // namespace

// A lost link is opened again every 2 s, as in drive; the page's Reconnect button tries at once.
ServeRobot::ServeRobot(Troupe& robot, StatusListener status, SentListener sent)
    : m_link(robot, SteadyClockMs), m_status(std::move(status)), m_sent(std::move(sent)),
      m_session(m_link, SteadyClockMs, true) {
    // The page's browser lets its user say which posture an action starts from, as the
    // panel's does; the page is not told where the robot stands.
    m_session.CheckPostures(false);
    m_robotAddress = AddressText(robot.Member(0).address);
    m_robotName = robot.Member(0).name;
    // Against a robot that has stopped answering each question holds the link for seconds: a
    // stop, the page's or a watchdog's, must not wait for that, nor any other order. The
    // watchdogs are asked meanwhile too, so that their stops come while a question waits.
    m_link.GiveUpQuestionsWhen([this] { return OrderWaits(); });
    m_session.PauseQuestionsWhen([this] { return OrderWaits(); });
    m_statusJson = ServeStatusJson(m_session, m_stoppedUnheard);
}

void ServeRobot::TickLocked() {
    if (m_queue.Tick(SteadyClockMs(), m_walking))
        m_stoppedUnheard = true;
}

bool ServeRobot::OrderWaits() {
    std::lock_guard lock(m_mutex);
    TickLocked();
    return m_quit || m_reconnect || m_stopProgram || m_program || !m_queue.Empty();
}

ServeRobot::~ServeRobot() = default;

bool ServeRobot::Offer(const WebOrder& order, const std::string& from) {
    std::lock_guard lock(m_mutex);
    m_queue.Heard(SteadyClockMs());
    if (!m_queue.Offer(order, from))
        return false;
    m_wake.notify_one();
    return true;
}

void ServeRobot::Hold(const std::string& id, const WebOrder& order, const std::string& from) {
    std::lock_guard lock(m_mutex);
    m_queue.Heard(SteadyClockMs());
    m_queue.Hold(id, order, from, SteadyClockMs());
    m_wake.notify_one();
}

void ServeRobot::Release(const std::string& id, const std::string& from) {
    std::lock_guard lock(m_mutex);
    m_queue.Release(id, from);
    m_wake.notify_one();
}

void ServeRobot::Heard() {
    std::lock_guard lock(m_mutex);
    m_queue.Heard(SteadyClockMs());
    m_wake.notify_one();
}

void ServeRobot::PagesLeft() {
    std::lock_guard lock(m_mutex);
    m_queue.PagesLeft(m_walking);
    m_wake.notify_one();
}

bool ServeRobot::LinkDown() {
    std::lock_guard lock(m_mutex);
    return m_linkDown;
}

void ServeRobot::Reconnect() {
    std::lock_guard lock(m_mutex);
    m_reconnect = true;
    m_wake.notify_one();
}

void ServeRobot::Quit() {
    std::lock_guard lock(m_mutex);
    m_quit = true;
    m_wake.notify_one();
}

std::string ServeRobot::Status() {
    std::lock_guard lock(m_mutex);
    return m_statusJson;
}

bool ServeRobot::RunProgram(std::vector<RoutineStep> steps) {
    std::lock_guard lock(m_mutex);
    if (m_program || m_programPlaying)
        return false;
    m_program = std::move(steps);
    m_stopProgram = false;
    m_wake.notify_one();
    return true;
}

void ServeRobot::StopProgram() {
    std::lock_guard lock(m_mutex);
    m_program.reset();
    m_stopProgram = true;
    m_wake.notify_one();
}

bool ServeRobot::ProgramInterrupted() {
    std::lock_guard lock(m_mutex);
    // A stop for a page that went quiet is an order too.
    TickLocked();
    return m_stopProgram || m_quit || m_reconnect || !m_queue.Empty();
}

void ServeRobot::PlayProgram(const std::vector<RoutineStep>& steps) {
    int line = 0;
    std::string said;
    const auto state = [&](bool playing, const char* end, const std::string& why) {
        nlohmann::json run = {{"playing", playing}, {"line", line}, {"said", said}};
        if (end)
            run["end"] = end;
        if (!why.empty())
            run["why"] = why;
        std::lock_guard lock(m_mutex);
        m_programJson = run.dump();
    };
    state(true, nullptr, "");
    Publish();
    SessionRoutineRobot robot(
        m_session, m_link, [this] { return ProgramInterrupted(); },
        [&](const std::string& text) {
            if (const int at = ResultLine(text); at > 0)
                line = at;
            said = text;
            state(true, nullptr, "");
            Publish();
        });
    std::string why;
    const RoutineEnd end = PlayRoutine(steps, "program", robot, why);
    bool stop = false;
    {
        std::lock_guard lock(m_mutex);
        stop = m_stopProgram;
        m_stopProgram = false;
        m_programPlaying = false;
    }
    // Stop sends the walking stop whatever the session thinks; a run cut short by anything
    // else leaves no robot walking.
    if (stop || (end != RoutineEnd::Done && m_session.Walking()))
        m_session.Send(WalkingStop());
    state(false, EndName(end), why);
    Publish();
}

std::string ServeStatusJson(const RobotSession& session, bool stoppedUnheard, std::uint64_t nowMs) {
    const StatusSample& s = session.Status();
    // A value whose answer is overdue: the last answer and its age, for the page to show as such.
    nlohmann::json stale = nlohmann::json::object();
    const auto old = [&](const char* name, const StatusValue& v, std::optional<bool> flag) {
        if (const auto age = StaleAgeMs(v, nowMs))
            stale[name] = {{"value", flag ? (*flag ? 1 : 0) : v.answer},
                           {"ageMs", *age},
                           {"age", AgeText(*age)}};
    };
    old("battery", s.battery, std::nullopt);
    old("busy", s.busy, IsBusy(s.busy.answer));
    old("ball", s.ball, IsSeen(s.ball.answer));
    old("bone", s.bone, IsSeen(s.bone.answer));
    old("distance", s.distance, std::nullopt);
    old("cliff", s.cliff, std::nullopt);
    const char* link = LINK_OPEN;
    if (session.Link() == LinkState::Reconnecting)
        link = LINK_RECONNECTING;
    else if (session.Down())
        link = LINK_LOST;
    else if (session.Link() == LinkState::Silent)
        link = LINK_SILENT;
    return nlohmann::json{{"battery", Value(s.battery)},
                          {"busy", Value(s.busy, s.busy.Busy())},
                          {"ball", Value(s.ball, s.ball.Seen())},
                          {"bone", Value(s.bone, s.bone.Seen())},
                          {"distance", Value(s.distance)},
                          {"cliff", Value(s.cliff)},
                          {"link", link},
                          {"walking", session.Walking()},
                          {"stopped", stoppedUnheard ? nlohmann::json("unheard") : nullptr},
                          {"stale", std::move(stale)}}
        .dump();
}

std::string ServeRobot::StatusWithPagesLocked(const std::string& status) const {
    if (m_programJson == "null" && m_drivingJson == "null")
        return status;
    nlohmann::json json = nlohmann::json::parse(status);
    if (m_programJson != "null")
        json["program"] = nlohmann::json::parse(m_programJson);
    if (m_drivingJson != "null")
        json["driving"] = nlohmann::json::parse(m_drivingJson);
    return json.dump();
}

void ServeRobot::Publish() {
    // Under the lock as far as the pages, so that a status of the link's thread never
    // overtakes a newer word on who drives from the pages' thread.
    std::lock_guard lock(m_mutex);
    nlohmann::json status =
        nlohmann::json::parse(ServeStatusJson(m_session, m_stoppedUnheard, SteadyClockMs()));
    status["robot"] = {{"address", m_robotAddress}, {"name", m_robotName}};
    m_statusJson = StatusWithPagesLocked(status.dump());
    m_walking = m_session.Walking();
    m_linkDown = m_session.Down();
    if (m_status)
        m_status(m_statusJson);
}

void ServeRobot::Driving(const std::string& json) {
    std::lock_guard lock(m_mutex);
    m_drivingJson = json;
    nlohmann::json status = nlohmann::json::parse(m_statusJson);
    status["driving"] = nlohmann::json::parse(json);
    m_statusJson = status.dump();
    if (m_status)
        m_status(m_statusJson);
}

void ServeRobot::Run() {
    std::uint64_t nextPoll = SteadyClockMs() + STATUS_TIMER_PERIOD_MS;
    for (;;) {
        std::optional<QueuedOrder> order;
        std::optional<std::vector<RoutineStep>> program;
        bool stopProgram = false;
        bool reconnect = false;
        bool reopen = false;
        {
            std::unique_lock lock(m_mutex);
            for (;;) {
                const std::uint64_t now = SteadyClockMs();
                TickLocked();
                if (m_quit)
                    break;
                const std::optional<std::uint64_t> reopenAt = m_session.NextDueMs();
                if (m_reconnect || !m_queue.Empty() || now >= nextPoll || m_program ||
                    m_stopProgram || (reopenAt && now >= *reopenAt))
                    break;
                std::uint64_t until = nextPoll;
                if (const auto deadline = m_queue.NextDeadline(m_walking))
                    until = std::min(until, *deadline);
                if (reopenAt)
                    until = std::min(until, *reopenAt);
                m_wake.wait_for(lock, std::chrono::milliseconds(until > now ? until - now : 0));
            }
            if (m_quit)
                break;
            reconnect = m_reconnect;
            m_reconnect = false;
            const std::optional<std::uint64_t> reopenAt = m_session.NextDueMs();
            // The lost link's turn to be opened again comes first: nothing is sent before.
            reopen = !reconnect && reopenAt && SteadyClockMs() >= *reopenAt;
            const bool opening = reconnect || reopen;
            // Stop with no run on its way is the walking stop alone.
            stopProgram = !opening && m_stopProgram;
            if (stopProgram)
                m_stopProgram = false;
            if (!opening && !stopProgram && m_program) {
                program = std::move(m_program);
                m_program.reset();
                m_programPlaying = true;
            }
            if (!opening && !stopProgram && !program)
                order = m_queue.Take();
            // An order on its way counts before the session has said what came of it: a walk
            // may walk the robot, and a stop on its way needs no second one behind it (a page
            // that left, a watchdog). The session's word follows once it is sent.
            if (order && order->order.walks)
                m_walking = true;
            else if (order && order->order.text == CMD_STOP_WALK)
                m_walking = false;
            // A page's order starts afresh; the stop it may follow is old news.
            if (order && !order->from.empty())
                m_stoppedUnheard = false;
        }
        if (reconnect || reopen) {
            // A robot that may have been left walking is stopped once it is back.
            if (reconnect)
                m_session.Reconnect();
            else
                m_session.Tick();
            nextPoll = SteadyClockMs() + STATUS_TIMER_PERIOD_MS;
            Publish();
            continue;
        }
        if (stopProgram) {
            m_session.Send(WalkingStop());
            Publish();
            continue;
        }
        if (program) {
            PlayProgram(*program);
            nextPoll = SteadyClockMs();
            continue;
        }
        if (order) {
            const bool wasDown = m_session.Down();
            const SessionCommand command{order->order.name, order->order.text, order->order.walks,
                                         "", order->order.action};
            const SendOutcome outcome = m_session.Send(command);
            if (m_sent)
                m_sent(*order, outcome, m_session.lastResult);
            bool walkingChanged = false;
            {
                std::lock_guard lock(m_mutex);
                walkingChanged = m_walking != m_session.Walking();
                m_walking = m_session.Walking();
            }
            if ((!wasDown && outcome != SendOutcome::Sent) || walkingChanged)
                Publish();
            continue;
        }
        m_session.PollStep();
        nextPoll += STATUS_TIMER_PERIOD_MS;
        // Ticks do not pile up behind a slow question.
        if (const std::uint64_t now = SteadyClockMs(); nextPoll < now)
            nextPoll = now + STATUS_TIMER_PERIOD_MS;
        Publish();
    }
    // Every order went through the session, so it knows whether the robot may walk.
    m_session.Leave();
}
