// What the command topics may ask of the robot, by name only, and the way from them to the
// sender: walks where the latest wins, a short queue for the rest, and the watchdog that stops
// a walk nobody renews. Not thread-safe; its owner tells it the time.
#pragma once

#include "cli/mqtt/MqttDevice.h"
#include "robots/RobotSession.h"

#include <cstdint>
#include <deque>
#include <optional>
#include <string>

// Where the watchdog's stop comes from, as the lines say.
constexpr const char* MQTT_WATCHDOG_ORIGIN = "(watchdog)";

// The longest payload read; a longer one is refused unread.
constexpr std::size_t MQTT_PAYLOAD_MAX = 4096;

struct MqttOrder {
    enum class Kind {
        Walk,   // a walk, a turn or the walking stop: a newer one replaces one still waiting
        Queued, // postures, the stored program, actions: they wait their turn, a few at most
        Choose, // the action select: the choice is kept, nothing is sent
        Play,   // the play button: the chosen action, queued
    } kind = Kind::Queued;
    SessionCommand command; // Walk and Queued
    std::string choice;     // Choose: the action's name
};

// Reads a message on one of device's command topics into order. False with why for anything
// else: another topic, a payload too long or not a name of the vocabulary or the catalogue.
bool ReadMqttOrder(const MqttDevice& device, const std::string& topic, const std::string& payload,
                   MqttOrder& order, std::string& why);

class MqttOrders {
public:
    // Postures, programs and actions waiting at most; one more is refused.
    static constexpr std::size_t QUEUE_DEPTH = 8;
    // A walk not renewed for this long gets the walking stop.
    static constexpr std::uint64_t DEFAULT_WALK_TIMEOUT_MS = 10000;

    explicit MqttOrders(std::uint64_t walkTimeoutMs = DEFAULT_WALK_TIMEOUT_MS)
        : m_walkTimeoutMs(walkTimeoutMs) {}

    // An order on its way, with where it came from (its topic, or the watchdog).
    struct Taken {
        SessionCommand command;
        std::string origin;
    };

    // A Walk or Queued order; false when the queue is full.
    bool Offer(const SessionCommand& command, const std::string& origin, std::uint64_t nowMs);
    // The watchdog: a robot that may walk (walking, the session's word) with no walk order
    // for the timeout gets the walking stop. An order that cannot arrive (the broker lost)
    // renews nothing, so the same rule stops a walk the broker took away.
    void Tick(std::uint64_t nowMs, bool walking);
    // When Tick may have something to do, if ever.
    std::optional<std::uint64_t> NextDeadline() const;

    // The next order to send, oldest first.
    std::optional<Taken> Take();

private:
    struct Slot {
        Taken order;
        std::uint64_t sequence;
    };

    std::uint64_t m_walkTimeoutMs;
    std::optional<Slot> m_walk;
    std::deque<Slot> m_queue;
    std::uint64_t m_nextSequence = 0;
    std::optional<std::uint64_t> m_lastWalkMs; // the last order that walks, while it lasts
};
