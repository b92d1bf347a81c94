// roxu mqtt's run: the options checked, the broker's client, the robot's session, the bridge
// between them until the user ends it; then the robot stopped and offline said.
#include "cli/mqtt/MqttCommand.h"

#include "cli/Roxu.h"
#include "cli/mqtt/MqttBridge.h"
#include "link/AddressText.h"
#include "platform/Winsock.h"
#include "robots/SteadyClock.h"
#include "robots/Troupe.h"
#include "robots/TroupeSessionLink.h"

#include <atomic>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// How long the first connection to the broker may take before roxu gives up.
constexpr unsigned FIRST_CONNECTION_MS = 10000;
// How long one round waits at most, so that an interrupt is seen soon.
constexpr unsigned ROUND_MS = 100;
// Joined to the robot's address when no client id was given, so robots with different addresses
// get different ids.
constexpr const char* CLIENT_ID_PREFIX = "roxu-";
constexpr std::uint64_t WALK_TIMEOUT_MIN_MS = 100;
constexpr std::uint64_t WALK_TIMEOUT_MAX_MS = 600000;

// The leading-zero check turns away "0" and "01883" alike, and the limit of five digits keeps the
// sum at 99999 or less, so it cannot overflow before the range check. "1883" builds up as 1, 18,
// 188, 1883. port is written only on success.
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
    // Splits at the last colon: "home.lan:1884" gives the name "home.lan" and the port text
    // "1884". A name that still holds a colon, as "::1" would leave, is refused below.
    const auto colon = text.rfind(':');
    const std::string name = colon == std::string::npos ? text : text.substr(0, colon);
    bool valid = !name.empty() && name.find(':') == std::string::npos;
    // unsigned char matters here: std::isalnum is undefined for a negative value, which a plain
    // char can hold for bytes outside ASCII.
    for (unsigned char c : name)
        valid = valid && (std::isalnum(c) || c == '.' || c == '-' || c == '_');
    if (!valid) {
        error = "--broker " + text + ": not of the form HOST[:PORT]";
        return false;
    }
    // The default goes in first and stays when there is no colon. "home.lan:" has a colon with
    // nothing after it, which ParsePort refuses, so it does not fall back to the default. On that
    // failure port already holds the default, while host is untouched.
    port = tls ? MQTT_TLS_PORT : MQTT_PORT;
    if (colon != std::string::npos && !ParsePort(text.substr(colon + 1), port)) {
        error = "--broker " + text + ": the port must be a number from 1 to 65535";
        return false;
    }
    host = name;
    return true;
}

bool CheckTopicPrefix(const char* option, const std::string& prefix, std::string& error) {
    // "home/roxu" passes; "/roxu", "roxu/", "a//b" and "a/+" do not. The test for empty must come
    // first, since front() and back() need at least one character. MqttDevice joins its topics
    // onto the prefix with "/", so an end slash would make an empty level.
    bool valid = !prefix.empty() && prefix.front() != '/' && prefix.back() != '/' &&
                 prefix.find("//") == std::string::npos &&
                 prefix.find_first_of("+#") == std::string::npos;
    // Spaces, control characters and every byte from 0x7f up fail, so a name in UTF-8 beyond ASCII
    // is refused too.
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
    // Any single bit for group or others is enough to refuse: 0600 and 0400 pass, 0640 does not.
    // This comes before the file is opened, so a refused file is never read.
    const fs::perms others = fs::perms::group_all | fs::perms::others_all;
    if ((status.permissions() & others) != fs::perms::none) {
        error = "--password-file " + path +
                ": others than its owner may read or change it; chmod 600 it first";
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    std::string line;
    // getline fails on a file of no bytes. A file that starts with a line end gets past this and
    // is caught by the check for an empty line further down.
    if (!in || !std::getline(in, line)) {
        error = "--password-file " + path + ": cannot be read, or empty";
        return false;
    }
    // The file is read as binary, so a line end of CR LF leaves its CR in the line, where it would
    // count as part of the password.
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
    // MQTT 3.1.1 allows no password without a user name, so the pair is refused here and not left
    // to the broker.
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
    // Both ends are allowed: 100 and 600000 pass, 99 and 600001 do not.
    if (options.walkTimeoutMs < WALK_TIMEOUT_MIN_MS ||
        options.walkTimeoutMs > WALK_TIMEOUT_MAX_MS) {
        error = "--walk-timeout-ms: from " + std::to_string(WALK_TIMEOUT_MIN_MS) + " to " +
                std::to_string(WALK_TIMEOUT_MAX_MS);
        return false;
    }
    // Read only to find out now whether it can be; the text is dropped, and RunMqtt reads the file
    // again for the client.
    std::string password;
    return !options.passwordFile || ReadPasswordFile(*options.passwordFile, password, error);
}

namespace {

// One robot on the broker: its device, its client, its session and the bridge between them.
struct RobotOnBroker {
    // Not owned: the command's own troupe when there is one robot, else an entry of RunMqtt's own.
    Troupe* robot = nullptr;
    // The order of these members matters: they are destroyed from last to first, so the bridge
    // goes before the session and client it refers to, and the session before its link.
    std::unique_ptr<MqttDevice> device;
    std::unique_ptr<plat::MqttClient> client;
    std::unique_ptr<TroupeSessionLink> link;
    std::unique_ptr<RobotSession> session;
    std::unique_ptr<MqttBridge> bridge;
};

// Several robots: each a troupe of one of its own, so that each has its own session and link,
// and one that is lost or slow holds up none of the others. The links the command opened are
// closed first; each robot is opened again with its model check. False with err told.
bool OpenEach(Troupe& troupe, std::vector<std::unique_ptr<Troupe>>& own, std::ostream& err) {
    troupe.CloseAll();
    // The list is complete before any thread starts. The threads hold references to its elements,
    // which a later push_back could move.
    for (std::size_t i = 0; i < troupe.Size(); ++i)
        own.push_back(std::make_unique<Troupe>(std::vector<TroupeMember>{troupe.Member(i)}));
    std::vector<std::thread> opening;
    // Opened side by side, so the wait is that of the slowest robot and not the sum of them all.
    for (auto& robot : own)
        opening.emplace_back([&robot] { robot->OpenAll(); });
    for (std::thread& t : opening)
        t.join();
    // The loop goes on after a failure, so that every robot that did not open is named in one run.
    bool all = true;
    for (auto& robot : own) {
        if (!robot->Opened(0)) {
            err << robot->Member(0).Label() << ": " << robot->OpenError(0) << '\n';
            all = false;
        }
    }
    return all;
}

} // namespace

// Goes in stages, each for all robots before the next: clients made, first connections awaited,
// sessions and bridges built, then a thread each. A failure before the threads start ends the
// whole run, even if it concerns one robot only.
int RunMqtt(Troupe& troupe, const MqttOptions& options, const MqttSurroundings& around,
            std::ostream& err) {
    std::string error;
    plat::MqttSettings settings;
    // CheckMqttOptions keeps nothing of what it parsed, so host, port and password are taken from
    // the options again here.
    if (!ParseBroker(options.broker, options.tls, settings.host, settings.port, error) ||
        (options.passwordFile &&
         !ReadPasswordFile(*options.passwordFile, settings.password, error))) {
        err << "mqtt: " << error << '\n';
        return ROXU_EXIT_USAGE;
    }
    settings.username = options.username;
    settings.tls = options.tls;
    settings.caFile = options.caFile;
    const bool several = troupe.Size() > 1;
    // Declared before robots, and so destroyed after it: the links in robots refer to these
    // troupes.
    std::vector<std::unique_ptr<Troupe>> own;
    if (several && !OpenEach(troupe, own, err)) {
        err << "mqtt: nothing was published\n";
        return ROXU_EXIT_NO_ROBOT;
    }

    // Sized once and never changed, because the threads below keep references to its elements.
    std::vector<RobotOnBroker> robots(troupe.Size());
    const std::string where = settings.host + ":" + std::to_string(settings.port);
    for (std::size_t i = 0; i < robots.size(); ++i) {
        RobotOnBroker& r = robots[i];
        r.robot = several ? own[i].get() : &troupe;
        const std::string address = AddressText(r.robot->Member(0).address);
        r.device = std::make_unique<MqttDevice>(options.prefix, options.discoveryPrefix, address,
                                                r.robot->Member(0).Label(), around.version);
        // With the client id "home", one robot connects as "home" and several as "home-ADDRESS"
        // each. They must differ: a broker drops a connected client when another arrives with the
        // same id.
        plat::MqttSettings mine = settings;
        // Each robot is a client of its own, for a last will of its own.
        mine.clientId = options.clientId.empty() ? CLIENT_ID_PREFIX + address
                        : several                ? options.clientId + "-" + address
                                                 : options.clientId;
        // The broker sends this message itself when the connection breaks without a goodbye, so
        // the robot shows as offline even if roxu dies before Finish.
        mine.willTopic = r.device->State(mqtt_topic::AVAILABILITY);
        mine.willPayload = MQTT_OFFLINE;
        mine.subscriptions = {r.device->SetFilter()};
        r.client = plat::OpenMqttClient(mine, error);
        if (!r.client) {
            err << "mqtt: " << error << '\n';
            return ROXU_EXIT_USAGE;
        }
    }
    for (RobotOnBroker& r : robots) {
        // The limit holds for each client in turn, not for all together. One that fails closes
        // them all, including those already connected.
        if (!r.client->WaitConnected(FIRST_CONNECTION_MS, error)) {
            for (RobotOnBroker& other : robots)
                other.client->Close();
            err << "mqtt: the broker at " << where << ": " << error << '\n';
            return ROXU_EXIT_NO_ANSWER;
        }
    }

    // line and log are called from every robot's thread; one lock for both keeps their calls from
    // overlapping. They capture by reference, which holds because the threads are joined before
    // this function returns.
    std::mutex printing;
    auto line = [&](const std::string& text) {
        std::lock_guard lock(printing);
        if (!options.quiet && around.print)
            around.print(text);
    };
    auto log = [&](const std::string& text) {
        std::lock_guard lock(printing);
        if (around.log)
            around.log("mqtt: " + text);
    };
    for (RobotOnBroker& r : robots) {
        // A lost link is opened again on its own: nobody is at a screen to ask for it.
        r.link = std::make_unique<TroupeSessionLink>(*r.robot, SteadyClockMs);
        r.session = std::make_unique<RobotSession>(*r.link, SteadyClockMs, true);
        r.bridge = std::make_unique<MqttBridge>(*r.device, *r.session, *r.client, SteadyClockMs,
                                                options.walkTimeoutMs, line, log);
    }
    if (around.catchInterrupt)
        around.catchInterrupt();
    std::atomic<bool> quit{false};
    std::vector<std::thread> threads;
    for (RobotOnBroker& r : robots) {
        threads.emplace_back([&r, &quit] {
            // quit is looked at between rounds only, so ending takes up to the round in progress.
            while (!quit)
                r.bridge->Step(ROUND_MS);
            // Finish has to come before Close, since it publishes offline through this client.
            r.bridge->Finish();
            r.client->Close();
        });
    }
    // Without an interrupted callback this loop has no end.
    while (!(around.interrupted && around.interrupted()))
        plat::Sleep(ROUND_MS);
    // Set once for all threads, so the robots are stopped side by side; the joins then wait for
    // each one's Finish and Close.
    quit = true;
    for (std::thread& t : threads)
        t.join();
    return ROXU_EXIT_DONE;
}
