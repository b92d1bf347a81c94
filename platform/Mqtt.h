// A client of an MQTT broker: one connection kept up on a thread of its own, opened again with
// a back-off whenever it ends, its subscriptions made again on every connection, the messages
// that arrive handed over in order.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace plat {

struct MqttSettings {
    std::string host;
    unsigned short port = 0;
    std::string clientId;
    std::string username; // empty: none
    std::string password; // read from a file by the caller; never logged
    bool tls = false;
    std::string caFile;    // with tls: the certificates the broker's must chain to; empty: the
                           // system's
    std::string willTopic; // retained, sent by the broker when the connection ends unasked
    std::string willPayload;
    std::vector<std::string> subscriptions; // topic filters, subscribed on every connection
    unsigned keepAliveS = 30;
};

struct MqttMessage {
    std::string topic;
    std::string payload;
};

// How long after the n-th failed attempt in a row (1 for the first) the next one is made: one
// second, doubling up to thirty.
constexpr std::uint64_t MQTT_FIRST_RETRY_MS = 1000;
constexpr std::uint64_t MQTT_LAST_RETRY_MS = 30000;
constexpr std::uint64_t MqttRetryDelayMs(unsigned failures) {
    std::uint64_t delay = MQTT_FIRST_RETRY_MS;
    for (unsigned i = 1; i < failures && delay < MQTT_LAST_RETRY_MS; ++i)
        delay *= 2;
    return delay < MQTT_LAST_RETRY_MS ? delay : MQTT_LAST_RETRY_MS;
}

class MqttClient {
public:
    virtual ~MqttClient() = default;
    // Waits up to limitMs for the first connection. False with why when the broker refused it
    // (a wrong password, say) or could not be reached in time; the client keeps trying.
    virtual bool WaitConnected(unsigned limitMs, std::string& why) = 0;
    // Whether the connection is up, and how many have been made so far: a caller that sees
    // the count grow publishes what a new connection must carry.
    virtual bool Connected() const = 0;
    virtual std::uint64_t Connections() const = 0;
    // Why the last attempt failed or the connection ended ("" while up).
    virtual std::string LastError() const = 0;
    // Queues a message (QoS 0) on the connection; false while it is down.
    virtual bool Publish(const std::string& topic, const std::string& payload, bool retain) = 0;
    // Waits until a message has arrived or ms passed, then hands over what arrived.
    virtual std::vector<MqttMessage> Take(unsigned ms) = 0;
    // Sends what was queued, ends the connection cleanly (the broker sends no will) and stops.
    virtual void Close() = 0;
};

// A client that starts connecting at once; nullptr with error set when the settings cannot be
// used (the TLS files, say).
std::unique_ptr<MqttClient> OpenMqttClient(const MqttSettings& settings, std::string& error);

} // namespace plat
