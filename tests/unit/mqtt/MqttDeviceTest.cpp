// The robot as Home Assistant's discovery describes it: each entity against the fields Home
// Assistant requires of its type, the whole kept as a fixture a person can diff, every button
// and option leading to a command of the vocabulary or the catalogue, and the state payloads
// read from a session.
#include "cli/mqtt/MqttDevice.h"
#include "catalogue/Catalogue.h"
#include "cli/mqtt/MqttOrders.h"
#include "robots/RobotSession.h"
#include "tests/support/FakeSessionLink.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

namespace {

using Json = nlohmann::ordered_json;

const char* const ADDRESS = "127.0.0.1";
const std::string BASE = std::string("roxu/") + ADDRESS + "/";

// The last two arguments come back in each config as the device's name and sw_version, where the
// first test looks for them.
MqttDevice Device() {
    return MqttDevice(MQTT_DEFAULT_PREFIX, MQTT_DEFAULT_DISCOVERY_PREFIX, ADDRESS, "rex", "TEST");
}

// What Home Assistant's MQTT discovery requires of each entity type it is given here.
const std::map<std::string, std::vector<std::string>> REQUIRED = {
    {"sensor", {"state_topic"}},
    {"binary_sensor", {"state_topic"}},
    {"button", {"command_topic"}},
    {"select", {"command_topic", "options"}},
};

// The entities the robot must have: type, object, device class ("" for none), unit.
struct Entity {
    const char* component;
    const char* object;
    const char* deviceClass;
    const char* unit;
};
// The complete list: the first test compares its size with the number of configs, so a new entity
// needs a row here, and a row of a new type needs an entry in REQUIRED, whose at() throws
// otherwise.
const Entity ENTITIES[] = {
    {"sensor", "battery", "battery", "%"},
    {"sensor", "distance", "distance", "mm"},
    {"sensor", "cliff", "distance", "mm"},
    {"binary_sensor", "busy", "running", ""},
    {"binary_sensor", "ball", "", ""},
    {"binary_sensor", "bone", "", ""},
    {"binary_sensor", "link", "connectivity", ""},
    {"button", "stand", "", ""},
    {"button", "sit", "", ""},
    {"button", "lie", "", ""},
    {"button", "run", "", ""},
    {"button", "end", "", ""},
    {"button", "stop", "", ""},
    {"button", "play", "", ""},
    {"select", "walk", "", ""},
    {"select", "action", "", ""},
};

// Parses each message and keys it by topic. The map sorts the topics, so the fixture's order
// doesn't depend on the order of publishing; within one config ordered_json keeps the fields as
// they were written, so moving a field does change the fixture.
std::map<std::string, Json> Configs(const std::vector<MqttMessageOut>& messages) {
    std::map<std::string, Json> configs;
    for (const MqttMessageOut& m : messages) {
        EXPECT_TRUE(m.retain) << m.topic;
        // The false turns exceptions off: bad JSON gives a discarded value, which the next line
        // reports with its topic.
        Json parsed = Json::parse(m.payload, nullptr, false);
        EXPECT_FALSE(parsed.is_discarded()) << m.topic;
        // emplace keeps the first entry and returns false for a second message on the same topic,
        // which would otherwise vanish silently in the map.
        EXPECT_TRUE(configs.emplace(m.topic, parsed).second) << m.topic << " twice";
    }
    return configs;
}

TEST(MqttDiscovery, EveryEntityHasWhatHomeAssistantRequiresOfItsType) {
    const MqttDevice device = Device();
    const std::map<std::string, Json> configs =
        Configs(device.Discovery(MqttActionOptions(OnlyPosture(POSTURE_STAND))));
    // Equal sizes here, together with finding each row's topic below, mean there is no entity
    // beyond the table. It is an ASSERT because the rest is of little use once the lists differ.
    ASSERT_EQ(configs.size(), std::size(ENTITIES));
    // The id parts allow no dots, which is why the address appears as roxu_127_0_0_1 here but
    // keeps its dots in the state and command topics.
    const std::regex topicForm(R"(homeassistant/(\w+)/([A-Za-z0-9_-]+)/([A-Za-z0-9_-]+)/config)");
    std::set<std::string> uniqueIds;
    for (const Entity& e : ENTITIES) {
        const std::string topic =
            std::string("homeassistant/") + e.component + "/roxu_127_0_0_1/" + e.object + "/config";
        const auto found = configs.find(topic);
        ASSERT_NE(found, configs.end()) << topic;
        ASSERT_TRUE(std::regex_match(topic, topicForm));
        const Json& c = found->second;
        for (const std::string& field : REQUIRED.at(e.component))
            EXPECT_TRUE(c.contains(field)) << topic << " lacks " << field;
        EXPECT_TRUE(c["name"].is_string()) << topic;
        // insert gives false for an id already seen, so two entities sharing a unique_id fail at
        // the second one.
        EXPECT_TRUE(uniqueIds.insert(c["unique_id"].get<std::string>()).second) << topic;
        EXPECT_EQ(c["device"]["identifiers"], Json::array({"roxu_127_0_0_1"})) << topic;
        EXPECT_EQ(c["device"]["name"], "rex");
        EXPECT_EQ(c["device"]["model"], "ROXU VMB-7");
        EXPECT_EQ(c["device"]["sw_version"], "TEST");
        // value() yields "" for an absent field, which matches the "" in the table: a row without
        // a class or unit also checks that the config doesn't carry one.
        EXPECT_EQ(c.value("device_class", ""), e.deviceClass) << topic;
        EXPECT_EQ(c.value("unit_of_measurement", ""), e.unit) << topic;
        // The link tells that the robot is away; everything else is unavailable then.
        const bool link = std::string(e.object) == "link";
        EXPECT_EQ(c.value("availability_topic", ""), link ? "" : BASE + "availability") << topic;
        const std::string state = c.value("state_topic", "");
        EXPECT_TRUE(state.empty() || state.rfind(BASE, 0) == 0) << topic;
        const std::string command = c.value("command_topic", "");
        EXPECT_TRUE(command.empty() ||
                    std::regex_match(command, std::regex("roxu/127\\.0\\.0\\.1/\\w+/set")))
            << topic;
    }
}

// The whole discovery for a robot standing, pretty-printed: ROXU_UPDATE_FIXTURES=1 writes it.
TEST(MqttDiscovery, MatchesTheFixture) {
    Json all = Json::object();
    for (const auto& [topic, config] :
         Configs(Device().Discovery(MqttActionOptions(OnlyPosture(POSTURE_STAND)))))
        all[topic] = config;
    const std::string text = all.dump(2) + "\n";
    // Only the first character is looked at, and it must be 1; with the variable unset or
    // different the test compares as usual.
    if (const char* update = std::getenv("ROXU_UPDATE_FIXTURES"); update && *update == '1') {
        std::ofstream(ROXU_MQTT_DISCOVERY_FIXTURE) << text;
        // Skipping ends the test here, so a run that has just written the fixture doesn't count as
        // a pass against its own output.
        GTEST_SKIP() << "fixture written";
    }
    std::ifstream in(ROXU_MQTT_DISCOVERY_FIXTURE);
    std::stringstream fixture;
    fixture << in.rdbuf();
    // A fixture that can't be opened reads as empty text, so it fails here and isn't passed over.
    EXPECT_EQ(text, fixture.str()) << "diff against " << ROXU_MQTT_DISCOVERY_FIXTURE;
}

// Each button and option, sent back on its command topic as Home Assistant sends it, is an
// order: the vocabulary's command of that name, the play button, a walk, an action's choice.
TEST(MqttDiscovery, EveryButtonAndOptionIsAnOrder) {
    const MqttDevice device = Device();
    int orders = 0;
    for (const auto& [topic, c] :
         Configs(device.Discovery(MqttActionOptions(OnlyPosture(POSTURE_SIT))))) {
        // Sensors have neither field, so their list stays empty and command_topic is never read
        // from them.
        std::vector<std::string> payloads;
        if (c.contains("payload_press"))
            payloads.push_back(c["payload_press"]);
        if (c.contains("options"))
            payloads = c["options"].get<std::vector<std::string>>();
        for (const std::string& p : payloads) {
            MqttOrder order;
            std::string why;
            ASSERT_TRUE(ReadMqttOrder(device, c["command_topic"], p, order, why))
                << topic << " " << p << ": " << why;
            // A choice only remembers the action's name, and Play depends on what was chosen
            // before, so neither has a fixed command to compare. The other kinds must carry
            // exactly the text the vocabulary has under the payload's name.
            if (order.kind == MqttOrder::Kind::Choose) {
                EXPECT_EQ(order.choice, p);
            } else if (order.kind != MqttOrder::Kind::Play) {
                const NamedCommand* named = FindNamedCommand(p);
                ASSERT_TRUE(named) << p;
                EXPECT_EQ(order.command.text, named->text);
            }
            ++orders;
        }
    }
    // Seven buttons, nine walk options, and the actions from SIT and from any posture.
    EXPECT_EQ(orders, 7 + 9 + static_cast<int>(MqttActionOptions(OnlyPosture(POSTURE_SIT)).size()));
}

TEST(MqttDiscovery, TheActionSelectOffersWhatPlaysFromThePosture) {
    const std::vector<std::string> sit = MqttActionOptions(OnlyPosture(POSTURE_SIT));
    const std::vector<std::string> any = MqttActionOptions(PostureSet().set());
    // A set, because a name found in several catalogue rows is to be offered once. The equal sizes
    // below then show that the options hold no duplicates.
    std::set<std::string> everyName;
    for (int row = 0; row < ACTION_COUNT; ++row)
        everyName.insert(GetAction(row).name);
    EXPECT_EQ(std::set<std::string>(any.begin(), any.end()), everyName);
    EXPECT_EQ(any.size(), everyName.size());
    ASSERT_FALSE(sit.empty());
    // Sitting must rule out at least one action; without this, a filter that ignored the posture
    // would still pass the comparison above.
    EXPECT_LT(sit.size(), any.size());
    for (const std::string& name : sit)
        EXPECT_TRUE(PosturesAfterAction(name, OnlyPosture(POSTURE_SIT)).any()) << name;
}

TEST(MqttStates, ReadFromTheSession) {
    FakeSessionLink link;
    RobotSession session(link, link.Clock());
    const MqttDevice device = Device();
    auto states = [&] {
        std::map<std::string, std::string> m;
        for (const MqttMessageOut& o : device.States(session, "stop", "")) {
            EXPECT_TRUE(o.retain);
            m[o.topic.substr(BASE.size())] = o.payload;
        }
        return m;
    };
    using Map = std::map<std::string, std::string>;
    // Before the first poll the values are unknown and go out as None, while the link is already
    // ON. There is no action entry, since the empty choice publishes none.
    EXPECT_EQ(states(), (Map{{"battery", "None"},
                             {"distance", "None"},
                             {"cliff", "None"},
                             {"busy", "None"},
                             {"ball", "None"},
                             {"bone", "None"},
                             {"link", "ON"},
                             {"walk", "stop"}}));
    link.values = {{"Batt_Rest", 87}, {"Wait", 3},       {"Pink_Ball", 0},
                   {"ROXUNE", 2},     {"Distance", 995}, {"Distance_Cliff", -1}};
    // Six values were set, and six steps are enough for the session to have asked for them all.
    for (int i = 0; i < 6; ++i)
        session.PollStep();
    // Counts become ON or OFF: Wait 3 and ROXUNE 2 give ON, Pink_Ball 0 gives OFF. The -1 for
    // Distance_Cliff is shown as None and not as a distance.
    EXPECT_EQ(states(), (Map{{"battery", "87"},
                             {"distance", "995"},
                             {"cliff", "None"}, // no answer
                             {"busy", "ON"},
                             {"ball", "OFF"},
                             {"bone", "ON"},
                             {"link", "ON"},
                             {"walk", "stop"}}));
    // With an action chosen, its state is added as the last message.
    EXPECT_EQ(device.States(session, "fwd", "X").back().topic, BASE + "action");
    EXPECT_EQ(device.Availability(false).payload, "offline");
    EXPECT_EQ(device.Availability(true).topic, BASE + "availability");
}

} // namespace
