// One robot's session and one broker's client, side by side: the command topics' orders to the
// sender, the status cycle every half second, and on the broker what changed (all of it again
// after every new connection). Runs on one thread; the client keeps its connection on its own.
#pragma once

#include "cli/mqtt/MqttDevice.h"
#include "cli/mqtt/MqttOrders.h"
#include "platform/Mqtt.h"
#include "robots/RobotSession.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>

// Where the session's own commands come from, as the lines say: the stop of a robot that was
// walking when its link came back, or when roxu ends.
constexpr const char* MQTT_OWN_ORIGIN = "(roxu)";

class MqttBridge {
public:
    // line: a command sent, or what became of it; log: an order refused, the broker's news.
    using Line = std::function<void(const std::string& text)>;

    MqttBridge(MqttDevice device, RobotSession& session, plat::MqttClient& client,
               std::function<std::uint64_t()> clock, std::uint64_t walkTimeoutMs, Line line,
               Line log);

    // One round: what arrived (waiting up to waitMs, less when something is due), the
    // watchdog and the link's reconnect, one order or one step of the status cycle, and what
    // changed published.
    void Step(unsigned waitMs);
    // The walking stop if the robot may walk, the link closed, offline published.
    void Finish();

    const MqttOrders& Orders() const { return m_orders; }
    const std::string& Choice() const { return m_choice; }

private:
    void Take(const plat::MqttMessage& message);
    void Send(const MqttOrders::Taken& order);
    void Publish(const MqttMessageOut& message);
    void PublishChanged();
    unsigned WaitFor(unsigned limitMs) const;

    MqttDevice m_device;
    RobotSession& m_session;
    plat::MqttClient& m_client;
    std::function<std::uint64_t()> m_clock;
    MqttOrders m_orders;
    Line m_line, m_log;

    std::uint64_t m_nextPollMs;
    std::string m_origin = MQTT_OWN_ORIGIN; // of the command on its way
    std::string m_walk;   // the walk the select shows: the last sent while walking, else stop
    std::string m_choice; // the action the select holds
    std::uint64_t m_connections = 0;
    bool m_brokerUp = false;
    std::map<std::string, std::string> m_published; // on this connection, retained
    PostureSet m_discoveredPostures;
    std::vector<MqttMessageOut> m_discovery;
};
