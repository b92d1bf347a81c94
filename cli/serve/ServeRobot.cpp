// roxu serve's link thread: orders and status questions take turns on the one link.
#include "cli/serve/ServeRobot.h"

#include "link/StatusMonitor.h"
#include "robots/SteadyClock.h"

#include <nlohmann/json.hpp>

#include <chrono>

namespace {

constexpr const char* LINK_OPEN = "open";
constexpr const char* LINK_SILENT = "silent";
constexpr const char* LINK_LOST = "lost";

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

} // namespace

// The page's Reconnect button opens the link again; the session does not on its own.
ServeRobot::ServeRobot(Troupe& robot, StatusListener status, SentListener sent)
    : m_link(robot, SteadyClockMs), m_status(std::move(status)), m_sent(std::move(sent)),
      m_session(m_link, SteadyClockMs, false) {
    // The page's browser lets its user say which posture an action starts from, as the
    // panel's does; the page is not told where the robot stands.
    m_session.CheckPostures(false);
    m_statusJson = ServeStatusJson(m_session, m_stoppedUnheard);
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

std::string ServeStatusJson(const RobotSession& session, bool stoppedUnheard) {
    const StatusSample& s = session.Status();
    const char* link = LINK_OPEN;
    if (session.Down())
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
                          {"stopped", stoppedUnheard ? nlohmann::json("unheard") : nullptr}}
        .dump();
}

void ServeRobot::Publish() {
    std::string json;
    {
        std::lock_guard lock(m_mutex);
        m_statusJson = ServeStatusJson(m_session, m_stoppedUnheard);
        m_walking = m_session.Walking();
        json = m_statusJson;
    }
    if (m_status)
        m_status(json);
}

void ServeRobot::Run() {
    std::uint64_t nextPoll = SteadyClockMs() + STATUS_TIMER_PERIOD_MS;
    for (;;) {
        std::optional<QueuedOrder> order;
        bool reconnect = false;
        {
            std::unique_lock lock(m_mutex);
            for (;;) {
                const std::uint64_t now = SteadyClockMs();
                if (m_queue.Tick(now, m_walking))
                    m_stoppedUnheard = true;
                if (m_quit)
                    break;
                if (m_reconnect || !m_queue.Empty() || now >= nextPoll)
                    break;
                std::uint64_t until = nextPoll;
                if (const auto deadline = m_queue.NextDeadline(m_walking))
                    until = std::min(until, *deadline);
                m_wake.wait_for(lock, std::chrono::milliseconds(until > now ? until - now : 0));
            }
            if (m_quit)
                break;
            reconnect = m_reconnect;
            m_reconnect = false;
            if (!reconnect)
                order = m_queue.Take();
            // A walk on its way may walk the robot before the session has said so.
            if (order && order->order.walks)
                m_walking = true;
            // A page's order starts afresh; the stop it may follow is old news.
            if (order && !order->from.empty())
                m_stoppedUnheard = false;
        }
        if (reconnect) {
            // A robot that may have been left walking is stopped once it is back.
            m_session.Reconnect();
            nextPoll = SteadyClockMs() + STATUS_TIMER_PERIOD_MS;
            Publish();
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
