// roxu mqtt: one link to the robot, and the robot on a home's MQTT broker with Home
// Assistant's discovery.
#pragma once

#include "cli/mqtt/MqttOrders.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>

class Troupe;

constexpr unsigned short MQTT_PORT = 1883;
constexpr unsigned short MQTT_TLS_PORT = 8883;

struct MqttOptions {
    std::string broker; // HOST[:PORT]
    std::string username;
    std::optional<std::string> passwordFile;
    bool tls = false;
    std::string caFile;
    std::string clientId; // empty: roxu-ADDRESS
    std::string prefix = MQTT_DEFAULT_PREFIX;
    std::string discoveryPrefix = MQTT_DEFAULT_DISCOVERY_PREFIX;
    std::uint64_t walkTimeoutMs = MqttOrders::DEFAULT_WALK_TIMEOUT_MS;
    bool quiet = false; // no line for each command sent
};

// --broker's HOST[:PORT]; the port by default 1883, or 8883 with TLS. False with error set.
bool ParseBroker(const std::string& text, bool tls, std::string& host, unsigned short& port,
                 std::string& error);
// A topic prefix: not empty, no wildcard, no empty level. False with error set.
bool CheckTopicPrefix(const char* option, const std::string& prefix, std::string& error);
// The password from its file: only its owner may read the file; its first line, without its
// end. False with error set (which never holds the password).
bool ReadPasswordFile(const std::string& path, std::string& password, std::string& error);
// Everything of the options that can be checked before the robot's link opens.
bool CheckMqttOptions(const MqttOptions& options, std::string& error);

// What mqtt needs from around it: where its lines go, and the user's interrupt.
struct MqttSurroundings {
    std::function<bool(const std::string& line)> print; // false once nobody reads
    std::function<void(const std::string& message)> log;
    std::function<void()> catchInterrupt;
    std::function<bool()> interrupted;
    std::string version;
};

// The robots (a troupe whose links are open) on the broker until interrupted, each a device of
// its own with its own session and client; a roxu exit status.
int RunMqtt(Troupe& troupe, const MqttOptions& options, const MqttSurroundings& around,
            std::ostream& err);
