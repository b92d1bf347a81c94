// roxu serve's link thread: orders and status questions take turns on the one link.
#include "cli/serve/ServeRobot.h"

#include "cli/drive/DriveSession.h"
#include "cli/drive/RobotDriveLink.h"
#include "link/RobotLink.h"
#include "link/StatusMonitor.h"

#include <nlohmann/json.hpp>

#include <chrono>

namespace {

constexpr const char* LINK_OPEN = "open";
constexpr const char* LINK_SILENT = "silent";
constexpr const char* LINK_LOST = "lost";

nlohmann::json Value(const std::optional<int>& value) {
    return value ? nlohmann::json(*value) : nlohmann::json(nullptr);
}

} // namespace

ServeRobot::ServeRobot(CRobotLink& link, const IpAddress4& address, StatusListener status,
                       SentListener sent)
    : m_link(std::make_unique<RobotDriveLink>(link, address)), m_status(std::move(status)),
      m_sent(std::move(sent)) {
    NewSession();
    m_statusJson = StatusLocked();
}

ServeRobot::~ServeRobot() = default;

void ServeRobot::NewSession() {
    // The page's Reconnect button opens the link again; the session does not on its own.
    DriveOptions options;
    options.reconnect = false;
    m_session = std::make_unique<DriveSession>(
        *m_link, [this] { return NowMs(); }, options);
}

std::uint64_t SteadyClockMs() {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count());
}

std::uint64_t ServeRobot::NowMs() const {
    return SteadyClockMs();
}

bool ServeRobot::Offer(const WebOrder& order, const std::string& from) {
    std::lock_guard lock(m_mutex);
    if (!m_queue.Offer(order, from))
        return false;
    m_wake.notify_one();
    return true;
}

void ServeRobot::Hold(const std::string& id, const WebOrder& order, const std::string& from) {
    std::lock_guard lock(m_mutex);
    m_queue.Hold(id, order, from, NowMs());
    m_wake.notify_one();
}

void ServeRobot::Release(const std::string& id, const std::string& from) {
    std::lock_guard lock(m_mutex);
    m_queue.Release(id, from);
    m_wake.notify_one();
}

void ServeRobot::PagesLeft() {
    std::lock_guard lock(m_mutex);
    m_queue.PagesLeft();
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

// Called on the link's thread only, where the session lives.
std::string ServeRobot::StatusLocked() const {
    const DriveSession& s = *m_session;
    const char* link = LINK_OPEN;
    if (m_openFailed || s.Down())
        link = LINK_LOST;
    else if (s.Link() == LinkState::Silent)
        link = LINK_SILENT;
    return nlohmann::json{{"battery", Value(s.battery)},
                          {"busy", Value(s.busy)},
                          {"ball", Value(s.ball)},
                          {"bone", Value(s.bone)},
                          {"distance", Value(s.distance)},
                          {"cliff", Value(s.cliff)},
                          {"link", link},
                          {"walking", m_queue.Walking()}}
        .dump();
}

void ServeRobot::Publish() {
    std::string json;
    {
        std::lock_guard lock(m_mutex);
        m_statusJson = StatusLocked();
        json = m_statusJson;
    }
    if (m_status)
        m_status(json);
}

void ServeRobot::Run() {
    std::uint64_t nextPoll = NowMs() + STATUS_TIMER_PERIOD_MS;
    for (;;) {
        std::optional<QueuedOrder> order;
        bool reconnect = false;
        {
            std::unique_lock lock(m_mutex);
            for (;;) {
                const std::uint64_t now = NowMs();
                m_queue.Tick(now);
                if (m_quit)
                    break;
                if (m_reconnect || !m_queue.Empty() || now >= nextPoll)
                    break;
                std::uint64_t until = nextPoll;
                if (const auto deadline = m_queue.NextDeadline())
                    until = std::min(until, *deadline);
                m_wake.wait_for(lock, std::chrono::milliseconds(until > now ? until - now : 0));
            }
            if (m_quit)
                break;
            reconnect = m_reconnect;
            m_reconnect = false;
            if (!reconnect)
                order = m_queue.Take();
        }
        if (reconnect) {
            // A robot that may have been left walking is stopped once it is back.
            m_mayWalk = m_mayWalk || m_session->Walking();
            NewSession();
            m_openFailed = !m_link->Reopen();
            if (!m_openFailed && m_mayWalk) {
                m_session->Send(WalkingStop());
                m_mayWalk = m_session->Walking();
            }
            nextPoll = NowMs() + STATUS_TIMER_PERIOD_MS;
            Publish();
            continue;
        }
        if (order) {
            const bool wasDown = m_openFailed || m_session->Down();
            if (!wasDown)
                m_session->Send(
                    {order->order.name.c_str(), order->order.text, order->order.walks, ""});
            const bool sent = !wasDown && !m_session->Down();
            if (m_sent)
                m_sent(*order, sent);
            if (!wasDown && !sent)
                Publish();
            continue;
        }
        if (!m_openFailed)
            m_session->PollStep();
        nextPoll += STATUS_TIMER_PERIOD_MS;
        // Ticks do not pile up behind a slow question.
        if (const std::uint64_t now = NowMs(); nextPoll < now)
            nextPoll = now + STATUS_TIMER_PERIOD_MS;
        Publish();
    }
    // Every order went through the session, so it knows whether the robot may walk.
    if (m_openFailed)
        m_link->Close();
    else
        m_session->Leave();
}
