// roxu mqtt's run: the options checked, the broker's client, the robot's session, the bridge
// between them until the user ends it; then the robot stopped and offline said.
#include "cli/mqtt/MqttCommand.h"

#include "cli/Roxu.h"
#include "cli/mqtt/MqttBridge.h"
#include "link/AddressText.h"
#include "robots/SteadyClock.h"
#include "robots/Troupe.h"
#include "robots/TroupeSessionLink.h"

#include <cctype>
#include <filesystem>
#include <fstream>

namespace {

// How long the first connection to the broker may take before roxu gives up.
constexpr unsigned FIRST_CONNECTION_MS = 10000;
// How long one round waits at most, so that an interrupt is seen soon.
constexpr unsigned ROUND_MS = 100;
constexpr const char* CLIENT_ID_PREFIX = "roxu-";
constexpr std::uint64_t WALK_TIMEOUT_MIN_MS = 100;
constexpr std::uint64_t WALK_TIMEOUT_MAX_MS = 600000;

bool ParsePort(const std::string& digits, unsigned short& port) {
    unsigned long value = 0;
    if (digits.empty() || digits.size() > 5 || digits[0] == '0')
        return false;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + static_cast<unsigned long>(c - '0');
    }
    if (value == 0 || value > 65535)
        return false;
    port = static_cast<unsigned short>(value);
    return true;
}

} // namespace

bool ParseBroker(const std::string& text, bool tls, std::string& host, unsigned short& port,
                 std::string& error) {
    const auto colon = text.rfind(':');
    const std::string name = colon == std::string::npos ? text : text.substr(0, colon);
    bool valid = !name.empty() && name.find(':') == std::string::npos;
    for (unsigned char c : name)
        valid = valid && (std::isalnum(c) || c == '.' || c == '-' || c == '_');
    if (!valid) {
        error = "--broker " + text + ": not of the form HOST[:PORT]";
        return false;
    }
    port = tls ? MQTT_TLS_PORT : MQTT_PORT;
    if (colon != std::string::npos && !ParsePort(text.substr(colon + 1), port)) {
        error = "--broker " + text + ": the port must be a number from 1 to 65535";
        return false;
    }
    host = name;
    return true;
}

bool CheckTopicPrefix(const char* option, const std::string& prefix, std::string& error) {
    bool valid = !prefix.empty() && prefix.front() != '/' && prefix.back() != '/' &&
                 prefix.find("//") == std::string::npos &&
                 prefix.find_first_of("+#") == std::string::npos;
    for (unsigned char c : prefix)
        valid = valid && c > ' ' && c < 0x7f;
    if (!valid)
        error = std::string(option) + " " + prefix +
                ": a topic of plain characters, without + or #, empty levels or an end /";
    return valid;
}

bool ReadPasswordFile(const std::string& path, std::string& password, std::string& error) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    if (ec || !fs::is_regular_file(status)) {
        error = "--password-file " + path + ": no such file";
        return false;
    }
    const fs::perms others = fs::perms::group_all | fs::perms::others_all;
    if ((status.permissions() & others) != fs::perms::none) {
        error = "--password-file " + path +
                ": others than its owner may read or change it; chmod 600 it first";
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    std::string line;
    if (!in || !std::getline(in, line)) {
        error = "--password-file " + path + ": cannot be read, or empty";
        return false;
    }
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    if (line.empty()) {
        error = "--password-file " + path + ": its first line is empty";
        return false;
    }
    password = line;
    return true;
}

bool CheckMqttOptions(const MqttOptions& options, std::string& error) {
    std::string host;
    unsigned short port = 0;
    if (!ParseBroker(options.broker, options.tls, host, port, error) ||
        !CheckTopicPrefix("--prefix", options.prefix, error) ||
        !CheckTopicPrefix("--discovery-prefix", options.discoveryPrefix, error))
        return false;
    if (options.passwordFile && options.username.empty()) {
        error = "--password-file needs --username";
        return false;
    }
    if (!options.caFile.empty() && !options.tls) {
        error = "--cafile needs --tls";
        return false;
    }
    if (!options.caFile.empty() && !std::filesystem::is_regular_file(options.caFile)) {
        error = "--cafile " + options.caFile + ": no such file";
        return false;
    }
    if (options.walkTimeoutMs < WALK_TIMEOUT_MIN_MS ||
        options.walkTimeoutMs > WALK_TIMEOUT_MAX_MS) {
        error = "--walk-timeout-ms: from " + std::to_string(WALK_TIMEOUT_MIN_MS) + " to " +
                std::to_string(WALK_TIMEOUT_MAX_MS);
        return false;
    }
    std::string password;
    return !options.passwordFile || ReadPasswordFile(*options.passwordFile, password, error);
}

int RunMqtt(Troupe& robot, const MqttOptions& options, const MqttSurroundings& around,
            std::ostream& err) {
    std::string error;
    plat::MqttSettings settings;
    if (!ParseBroker(options.broker, options.tls, settings.host, settings.port, error) ||
        (options.passwordFile &&
         !ReadPasswordFile(*options.passwordFile, settings.password, error))) {
        err << "mqtt: " << error << '\n';
        return ROXU_EXIT_USAGE;
    }
    char address[ADDRESS_TEXT_SIZE];
    FormatAddress(robot.Member(0).address, address);
    MqttDevice device(options.prefix, options.discoveryPrefix, address, robot.Member(0).Label(),
                      around.version);
    settings.clientId =
        options.clientId.empty() ? CLIENT_ID_PREFIX + std::string(address) : options.clientId;
    settings.username = options.username;
    settings.tls = options.tls;
    settings.caFile = options.caFile;
    settings.willTopic = device.State(mqtt_topic::AVAILABILITY);
    settings.willPayload = MQTT_OFFLINE;
    settings.subscriptions = {device.SetFilter()};
    std::unique_ptr<plat::MqttClient> client = plat::OpenMqttClient(settings, error);
    if (!client) {
        err << "mqtt: " << error << '\n';
        return ROXU_EXIT_USAGE;
    }
    const std::string where = settings.host + ":" + std::to_string(settings.port);
    if (!client->WaitConnected(FIRST_CONNECTION_MS, error)) {
        client->Close();
        err << "mqtt: the broker at " << where << ": " << error << '\n';
        return ROXU_EXIT_NO_ANSWER;
    }

    // A lost link is opened again on its own: nobody is at a screen to ask for it.
    TroupeSessionLink link(robot, SteadyClockMs);
    RobotSession session(link, SteadyClockMs, true);
    auto line = [&](const std::string& text) {
        if (!options.quiet && around.print)
            around.print(text);
    };
    auto log = [&](const std::string& text) {
        if (around.log)
            around.log("mqtt: " + text);
    };
    MqttBridge bridge(device, session, *client, SteadyClockMs, options.walkTimeoutMs, line, log);
    if (around.catchInterrupt)
        around.catchInterrupt();
    while (!(around.interrupted && around.interrupted()))
        bridge.Step(ROUND_MS);
    bridge.Finish();
    client->Close();
    return ROXU_EXIT_DONE;
}
