// roxu mqtt's round: orders in, the status cycle, what changed out.
#include "cli/mqtt/MqttBridge.h"

#include "link/StatusMonitor.h"
#include "robots/Vocabulary.h"

#include <algorithm>

namespace {

// How much of a topic or a reason a log line shows: what a broker hands over is anyone's.
constexpr std::size_t LOG_TEXT_MAX = 120;

std::string Printable(const std::string& text) {
    std::string out;
    // Works byte by byte, so a character of several bytes in UTF-8 becomes as many question marks.
    // The unsigned type keeps bytes from 0x80 up above the 0x7f limit instead of turning negative.
    for (unsigned char c : text.substr(0, LOG_TEXT_MAX))
        out += c >= ' ' && c < 0x7f ? static_cast<char>(c) : '?';
    if (text.size() > LOG_TEXT_MAX)
        out += "...";
    return out;
}

// Finds the name by the command's text; a text that no named command has gives an empty name.
std::string WalkName(const SessionCommand& command) {
    for (const NamedCommand& c : NamedCommands()) {
        if (c.text == command.text)
            return c.name;
    }
    return "";
}

} // namespace

// m_nextPollMs is set by calling the member m_clock, as the parameter has been moved from; m_clock
// must therefore stay declared before it in the class. The first status question comes one period
// after construction.
MqttBridge::MqttBridge(MqttDevice device, RobotSession& session, plat::MqttClient& client,
                       std::function<std::uint64_t()> clock, std::uint64_t walkTimeoutMs, Line line,
                       Line log)
    : m_device(std::move(device)), m_session(session), m_client(client), m_clock(std::move(clock)),
      m_orders(walkTimeoutMs), m_line(std::move(line)), m_log(std::move(log)),
      m_nextPollMs(m_clock() + STATUS_TIMER_PERIOD_MS), m_walk(WalkingStop().label) {
    m_discoveredPostures.reset(); // no posture set is none: the first round makes discovery
    // Every command that goes out gets its line, the session's own stops included.
    m_session.OnSent([this](const SessionCommand& command, std::uint64_t, std::uint64_t) {
        // m_origin is read when the command goes out, so it must already name the sender by then;
        // Send sets it around its call.
        m_line(m_origin + " " + command.text);
    });
}

// The wait ends at the earliest of the next status question, the limit, the orders' deadline and
// the session's due time. At 1000 with a limit of 500 and a question due at 1300 it is 300. A time
// already past gives 0, as the unsigned subtraction would wrap.
unsigned MqttBridge::WaitFor(unsigned limitMs) const {
    const std::uint64_t now = m_clock();
    std::uint64_t until = std::min<std::uint64_t>(m_nextPollMs, now + limitMs);
    if (const auto deadline = m_orders.NextDeadline())
        until = std::min(until, *deadline);
    if (const auto due = m_session.NextDueMs())
        until = std::min(until, *due);
    return until > now ? static_cast<unsigned>(until - now) : 0;
}

void MqttBridge::Take(const plat::MqttMessage& message) {
    MqttOrder order;
    std::string why;
    if (!ReadMqttOrder(m_device, message.topic, message.payload, order, why)) {
        m_log("refused on " + Printable(message.topic) + ": " + Printable(why));
        return;
    }
    SessionCommand command = order.command;
    switch (order.kind) {
    case MqttOrder::Kind::Choose:
        // Choosing only remembers the action; nothing goes to the robot until a Play order comes.
        m_choice = order.choice;
        return;
    case MqttOrder::Kind::Play:
        if (m_choice.empty()) {
            m_log("refused on " + Printable(message.topic) + ": no action chosen to play");
            return;
        }
        // The command is built from the choice as it stands now, so a later choice does not change
        // a Play already waiting.
        command = PlayCommandOf(m_choice);
        break;
    case MqttOrder::Kind::Walk:
    case MqttOrder::Kind::Queued:
        break;
    }
    // Nothing is sent from here: the order waits in m_orders until Step takes it out.
    if (!m_orders.Offer(command, message.topic, m_clock()))
        m_log("refused on " + Printable(message.topic) + ": " + command.label + ": " +
              std::to_string(MqttOrders::QUEUE_DEPTH) + " orders wait already");
}

void MqttBridge::Send(const MqttOrders::Taken& order) {
    // The session's sent callback writes the line during this call, so the origin is set before it
    // and put back after it. Stops the session sends by itself later then carry the bridge's own
    // origin.
    m_origin = order.origin;
    const SendOutcome outcome = m_session.Send(order.command);
    m_origin = MQTT_OWN_ORIGIN;
    // A sent command already has its line from the callback; only the other outcomes are written
    // here.
    if (outcome == SendOutcome::Refused)
        m_line(order.origin + " " + order.command.text + " (" + m_session.lastResult + ")");
    else if (outcome != SendOutcome::Sent)
        m_line(order.origin + " " + order.command.text + " (not sent: the link is lost)");
    if (outcome != SendOutcome::Sent)
        return;
    // The walk's name goes in first, and the check after it replaces it with the stop's label if
    // the session is not walking, so any sent command that ends a walk is covered.
    if (order.command.walks)
        m_walk = WalkName(order.command);
    if (!m_session.Walking())
        m_walk = WalkingStop().label;
}

// Skips a payload equal to the last one accepted for its topic. It is remembered only when the
// client takes it, so a failed publish is tried again next round.
void MqttBridge::Publish(const MqttMessageOut& message) {
    const auto found = m_published.find(message.topic);
    if (found != m_published.end() && found->second == message.payload)
        return;
    if (m_client.Publish(message.topic, message.payload, message.retain))
        m_published[message.topic] = message.payload;
}

void MqttBridge::PublishChanged() {
    const bool up = m_client.Connected();
    if (up != m_brokerUp) {
        m_brokerUp = up;
        m_log(up ? "connected to the broker" : "the broker is lost: " + m_client.LastError());
    }
    // The count also shows a connection lost and made again between two rounds, when Connected
    // reads true both times.
    const std::uint64_t connections = m_client.Connections();
    if (connections != m_connections) {
        // A new connection carries nothing of the last one: discovery and state again.
        m_connections = connections;
        m_published.clear();
    }
    if (!up)
        return;
    // Discovery is built again only when the posture set changes; Publish then drops the messages
    // that stayed the same.
    if (m_session.Postures() != m_discoveredPostures || m_discovery.empty()) {
        m_discoveredPostures = m_session.Postures();
        m_discovery = m_device.Discovery(MqttActionOptions(m_discoveredPostures));
    }
    for (const MqttMessageOut& m : m_discovery)
        Publish(m);
    for (const MqttMessageOut& m : m_device.States(m_session, m_walk, m_choice))
        Publish(m);
    // After the states, so that what Home Assistant shows on online is already the robot's.
    Publish(m_device.Availability(!m_session.Down()));
}

// One round: messages become orders, both timers run, then either one order goes out or one status
// step is made. Waiting orders thus go before status questions, and the changes of the round are
// published last.
void MqttBridge::Step(unsigned waitMs) {
    for (const plat::MqttMessage& m : m_client.Take(WaitFor(waitMs)))
        Take(m);
    m_orders.Tick(m_clock(), m_session.Walking());
    m_session.Tick();
    if (const std::optional<MqttOrders::Taken> order = m_orders.Take()) {
        Send(*order);
    } else if (m_clock() >= m_nextPollMs) {
        m_session.PollStep();
        // Counting on from the planned time, not from now, keeps the pace even when a round runs
        // slightly late.
        m_nextPollMs += STATUS_TIMER_PERIOD_MS;
        // Ticks do not pile up behind a slow question.
        if (const std::uint64_t now = m_clock(); m_nextPollMs < now)
            m_nextPollMs = now + STATUS_TIMER_PERIOD_MS;
    }
    PublishChanged();
}

void MqttBridge::Finish() {
    // Leaving comes first, so that the walk published below is the one after it.
    m_session.Leave();
    if (!m_session.Walking())
        m_walk = WalkingStop().label;
    // Goes straight to the client, past the check for unchanged payloads, so the last walk state
    // and then offline are handed over even if they equal what was published before. Both are
    // retained, for subscribers that come later.
    m_client.Publish(m_device.State(mqtt_topic::WALK), m_walk, true);
    m_client.Publish(m_device.Availability(false).topic, MQTT_OFFLINE, true);
}
