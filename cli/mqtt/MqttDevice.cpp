// The robot's topics, its discovery for Home Assistant and its state messages.
#include "cli/mqtt/MqttDevice.h"

#include "catalogue/Catalogue.h"
#include "catalogue/CatalogueView.h"
#include "robots/Vocabulary.h"

#include <nlohmann/json.hpp>

#include <set>

namespace {

constexpr const char* MODEL = "ROXU VMB-7";
constexpr const char* MANUFACTURER = "ROXU";
constexpr const char* NODE_PREFIX = "roxu_";
constexpr const char* CONFIG = "config";
constexpr const char* ON = "ON";
constexpr const char* OFF = "OFF";

using Json = nlohmann::ordered_json;

// What Home Assistant takes in an identifier: letters, digits, _ and -.
std::string NodeId(const std::string& address) {
    // "robot-1.lan" becomes "roxu_robot-1_lan". Capital letters are replaced as well, so addresses
    // that differ only in replaced characters would share one id.
    std::string id = NODE_PREFIX;
    for (char c : address)
        id += (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || c == '-' ? c : '_';
    return id;
}

// One row makes one sensor entity; leaf serves both as the state topic's last level and as the
// entity's part of the unique id.
struct SensorKind {
    const char* leaf;
    const char* title;
    const char* unit;
    const char* deviceClass;
};

// A new row also needs its message in States, or the entity would have no value to show.
const SensorKind SENSORS[] = {
    {mqtt_topic::BATTERY, "Battery", "%", "battery"},
    {mqtt_topic::DISTANCE, "Distance", "mm", "distance"},
    {mqtt_topic::CLIFF, "Cliff", "mm", "distance"},
};

// Like SensorKind, for values that are on or off.
struct BinaryKind {
    const char* leaf;
    const char* title;
    const char* deviceClass; // nullptr: none
    bool available;          // follows the robot's availability
};

// The link's sensor stays readable while the robot is away: that is what it tells.
const BinaryKind BINARY_SENSORS[] = {
    {mqtt_topic::BUSY, "Busy", "running", true},
    {mqtt_topic::BALL, "Ball seen", nullptr, true},
    {mqtt_topic::BONE, "Bone seen", nullptr, true},
    {mqtt_topic::LINK, "Link", "connectivity", false},
};

// Except for play, each press is looked up with FindNamedCommand when it comes back on
// command/set. A new button therefore needs a name from that vocabulary, outside the walk and head
// groups, which ReadMqttOrder refuses there.
const std::vector<MqttButton> BUTTONS = {
    {"stand", "Stand"},
    {"sit", "Sit"},
    {"lie", "Lie down"},
    {"run", "Run the stored program"},
    {"end", "End the stored program"},
    {"stop", "Stop walking"},
    {MQTT_PLAY_PRESS, "Play the action"},
};

// No number is not the same as 0: it is sent as "None", so an unanswered battery query does not
// look like an empty battery.
std::string Number(const StatusValue& v) {
    const std::optional<int> n = v.Number();
    return n ? std::to_string(*n) : MQTT_NO_VALUE;
}

// Three outcomes: ON, OFF, and "None" while the robot has not said.
std::string Flag(const std::optional<bool>& flag) {
    return flag ? (*flag ? ON : OFF) : MQTT_NO_VALUE;
}

} // namespace

// NodeId reads the member m_address, as the parameter has been moved from by then. That relies on
// m_address being declared before m_nodeId in the class, since members are initialised in that
// order.
MqttDevice::MqttDevice(std::string prefix, std::string discoveryPrefix, std::string address,
                       std::string name, std::string version)
    : m_prefix(std::move(prefix)), m_discoveryPrefix(std::move(discoveryPrefix)),
      m_address(std::move(address)), m_name(std::move(name)), m_version(std::move(version)),
      m_nodeId(NodeId(m_address)) {}

std::string MqttDevice::State(const char* leaf) const {
    return m_prefix + "/" + m_address + "/" + leaf;
}

std::string MqttDevice::Set(const char* leaf) const {
    return State(leaf) + "/" + mqtt_topic::SET;
}

// The + stands for exactly one level, so one subscription covers walk/set, action/set and
// command/set but not the state topics, which have no level after the leaf.
std::string MqttDevice::SetFilter() const {
    return m_prefix + "/" + m_address + "/+/" + mqtt_topic::SET;
}

std::string MqttDevice::SetLeaf(const std::string& topic) const {
    const std::string start = m_prefix + "/" + m_address + "/";
    const std::string end = std::string("/") + mqtt_topic::SET;
    // For "roxu/A/walk/set" the start takes 7 characters and the end 4 of 15, leaving "walk". The
    // size test requires a leaf of at least one character: "roxu/A//set" has 11, equal to 7 + 4,
    // and is refused. It also keeps the subtractions from wrapping below zero.
    if (topic.size() <= start.size() + end.size() || topic.compare(0, start.size(), start) != 0 ||
        topic.compare(topic.size() - end.size(), end.size(), end) != 0)
        return "";
    const std::string leaf = topic.substr(start.size(), topic.size() - start.size() - end.size());
    // A leaf is one level, so "roxu/A/x/walk/set" gives "" and not "x/walk".
    return leaf.find('/') == std::string::npos ? leaf : "";
}

MqttMessageOut MqttDevice::Availability(bool online) const {
    return {State(mqtt_topic::AVAILABILITY), online ? MQTT_ONLINE : MQTT_OFFLINE, true};
}

std::vector<MqttMessageOut> MqttDevice::Discovery(const std::vector<std::string>& actions) const {
    // The same block goes into every entity's message; Home Assistant groups entities whose
    // identifiers match under one device.
    const Json device = {{"identifiers", Json::array({m_nodeId})},
                         {"name", m_name},
                         {"model", MODEL},
                         {"manufacturer", MANUFACTURER},
                         {"sw_version", m_version}};
    std::vector<MqttMessageOut> out;
    // Builds one entity's message: the common keys, then the entity's own fields, then
    // availability and device. The topic comes out as homeassistant/sensor/NODE/battery/config
    // with the default prefix. Object names must differ within a component, or one message would
    // replace another.
    auto add = [&](const char* component, const std::string& object, const char* title, Json fields,
                   bool available) {
        Json config = {{"name", title}, {"unique_id", m_nodeId + "_" + object}};
        for (auto& [key, value] : fields.items())
            config[key] = value;
        // Without these keys Home Assistant does not grey the entity out when the robot goes
        // offline, which the link's sensor depends on.
        if (available) {
            config["availability_topic"] = State(mqtt_topic::AVAILABILITY);
            config["payload_available"] = MQTT_ONLINE;
            config["payload_not_available"] = MQTT_OFFLINE;
        }
        config["device"] = device;
        out.push_back(
            {m_discoveryPrefix + "/" + component + "/" + m_nodeId + "/" + object + "/" + CONFIG,
             config.dump(), true});
    };
    for (const SensorKind& s : SENSORS) {
        add("sensor", s.leaf, s.title,
            {{"state_topic", State(s.leaf)},
             {"unit_of_measurement", s.unit},
             {"device_class", s.deviceClass},
             {"state_class", "measurement"}},
            true);
    }
    for (const BinaryKind& b : BINARY_SENSORS) {
        // These payloads must stay the ones Flag and the link's state send.
        Json fields = {{"state_topic", State(b.leaf)}, {"payload_on", ON}, {"payload_off", OFF}};
        if (b.deviceClass)
            fields["device_class"] = b.deviceClass;
        add("binary_sensor", b.leaf, b.title, fields, b.available);
    }
    for (const MqttButton& b : BUTTONS) {
        // All buttons share one command topic and are told apart by their payload alone.
        add("button", b.press, b.title,
            {{"command_topic", Set(mqtt_topic::COMMAND)}, {"payload_press", b.press}}, true);
    }
    // The options come from the same two groups that ReadMqttOrder accepts on walk/set, so each
    // one offered is also understood.
    add("select", mqtt_topic::WALK, "Walk",
        {{"command_topic", Set(mqtt_topic::WALK)},
         {"state_topic", State(mqtt_topic::WALK)},
         {"options", MqttWalkOptions()}},
        true);
    // The list is fixed inside the message, so a changed choice of actions reaches Home Assistant
    // only when discovery is published again.
    add("select", mqtt_topic::ACTION, "Action",
        {{"command_topic", Set(mqtt_topic::ACTION)},
         {"state_topic", State(mqtt_topic::ACTION)},
         {"options", actions}},
        true);
    return out;
}

// Gives the full set each time and remembers nothing; picking out what changed is left to the
// caller.
std::vector<MqttMessageOut> MqttDevice::States(const RobotSession& session, const std::string& walk,
                                               const std::string& action) const {
    const StatusSample& s = session.Status();
    std::vector<MqttMessageOut> out = {
        {State(mqtt_topic::BATTERY), Number(s.battery), true},
        {State(mqtt_topic::DISTANCE), Number(s.distance), true},
        {State(mqtt_topic::CLIFF), Number(s.cliff), true},
        {State(mqtt_topic::BUSY), Flag(s.busy.Busy()), true},
        {State(mqtt_topic::BALL), Flag(s.ball.Seen()), true},
        {State(mqtt_topic::BONE), Flag(s.bone.Seen()), true},
        {State(mqtt_topic::LINK), session.Link() == LinkState::Open ? ON : OFF, true},
        {State(mqtt_topic::WALK), walk, true},
    };
    // Left out while no action is chosen: in MQTT an empty retained payload deletes the retained
    // message and is not a value.
    if (!action.empty())
        out.push_back({State(mqtt_topic::ACTION), action, true});
    return out;
}

std::vector<std::string> MqttActionOptions(const PostureSet& postures) {
    std::vector<std::string> names;
    // An action's name can turn up in several rows. The set lets only the first through, while the
    // vector keeps the list order that the set would lose.
    std::set<std::string> seen;
    auto take = [&](int posture) {
        for (int row : ActionsInListOrder(posture)) {
            const std::string name = GetAction(row).name;
            if (seen.insert(name).second)
                names.push_back(name);
        }
    };
    // Exactly one posture counts as known; none, or several still possible, leads to the full list
    // below. The known posture's actions come first, then those listed for any posture.
    if (postures.count() == 1) {
        for (int p = 0; p < POSTURE_COUNT; ++p) {
            if (postures.test(static_cast<std::size_t>(p)))
                take(p);
        }
        take(POSTURE_ANY);
        return names;
    }
    for (int p = 0; p < POSTURE_COUNT; ++p)
        take(p);
    return names;
}

std::vector<std::string> MqttWalkOptions() {
    std::vector<std::string> names;
    // Keeps the order of NamedCommands, which is thus the order the select shows.
    for (const NamedCommand& c : NamedCommands()) {
        if (c.group == CommandGroup::Walk || c.group == CommandGroup::Stop)
            names.push_back(c.name);
    }
    return names;
}

const std::vector<MqttButton>& MqttButtons() {
    return BUTTONS;
}
