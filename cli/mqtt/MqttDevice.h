// The robot as a home's MQTT sees it: its topics, Home Assistant's discovery of its sensors,
// buttons and selects, and the state messages read from its session.
#pragma once

#include "robots/RobotSession.h"

#include <string>
#include <vector>

constexpr const char* MQTT_DEFAULT_PREFIX = "roxu";
constexpr const char* MQTT_DEFAULT_DISCOVERY_PREFIX = "homeassistant";
constexpr const char* MQTT_ONLINE = "online";
constexpr const char* MQTT_OFFLINE = "offline";
// What the status cycle has no answer for, as Home Assistant reads "unknown".
constexpr const char* MQTT_NO_VALUE = "None";

// The leaves under PREFIX/ADDRESS/: states, and commands below them with /set.
namespace mqtt_topic {
constexpr const char* AVAILABILITY = "availability";
constexpr const char* BATTERY = "battery";
constexpr const char* DISTANCE = "distance";
constexpr const char* CLIFF = "cliff";
constexpr const char* BUSY = "busy";
constexpr const char* BALL = "ball";
constexpr const char* BONE = "bone";
constexpr const char* LINK = "link";
constexpr const char* WALK = "walk";       // the walk select: its state and walk/set
constexpr const char* ACTION = "action";   // the action select: its state and action/set
constexpr const char* COMMAND = "command"; // the buttons: command/set
constexpr const char* SET = "set";
} // namespace mqtt_topic

// The command button that plays the action the select holds.
constexpr const char* MQTT_PLAY_PRESS = "play";

struct MqttMessageOut {
    std::string topic;
    std::string payload;
    bool retain = true;
};

class MqttDevice {
public:
    // address: the robot's, "a.b.c.d"; name: what Home Assistant calls the device (its label).
    MqttDevice(std::string prefix, std::string discoveryPrefix, std::string address,
               std::string name, std::string version);

    // PREFIX/ADDRESS/leaf, and PREFIX/ADDRESS/leaf/set.
    std::string State(const char* leaf) const;
    std::string Set(const char* leaf) const;
    // What the client subscribes to: every command topic of the robot.
    std::string SetFilter() const;
    // The leaf of a command topic of this robot ("walk" for PREFIX/ADDRESS/walk/set), or "".
    std::string SetLeaf(const std::string& topic) const;
    const std::string& Address() const { return m_address; }

    // The retained discovery messages of every entity; the action select offers options.
    std::vector<MqttMessageOut> Discovery(const std::vector<std::string>& actions) const;
    // The state as the session reads it, with the walk and the action the selects hold.
    std::vector<MqttMessageOut> States(const RobotSession& session, const std::string& walk,
                                       const std::string& action) const;
    // The availability: online while the link is up.
    MqttMessageOut Availability(bool online) const;

private:
    std::string m_prefix, m_discoveryPrefix, m_address, m_name, m_version, m_nodeId;
};

// The actions the select offers where the robot stands: those that play from its posture when
// one is known, in the panel's list order, else every action of the catalogue.
std::vector<std::string> MqttActionOptions(const PostureSet& postures);
// The walk select's options: the eight walks and turns, then stop.
std::vector<std::string> MqttWalkOptions();
// The buttons: the name each one presses and its title.
struct MqttButton {
    const char* press;
    const char* title;
};
const std::vector<MqttButton>& MqttButtons();
