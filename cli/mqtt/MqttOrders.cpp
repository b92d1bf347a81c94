// The command topics read by name, and the order of what they ask for.
#include "cli/mqtt/MqttOrders.h"

#include "catalogue/CatalogueView.h"
#include "robots/Vocabulary.h"

namespace {

// A name is printable ASCII without spaces; anything else is not looked up at all.
bool PlainName(const std::string& payload) {
    if (payload.empty())
        return false;
    // unsigned char puts bytes from 0x80 up above the limit; as negative chars they would be
    // compared differently. Later refusals quote the payload, so control characters must not get
    // past this.
    for (unsigned char c : payload) {
        if (c <= ' ' || c >= 0x7f)
            return false;
    }
    return true;
}

// The result is false every time, so a caller can set the reason and return in one statement.
bool Refuse(std::string& why, std::string text) {
    why = std::move(text);
    return false;
}

} // namespace

bool ReadMqttOrder(const MqttDevice& device, const std::string& topic, const std::string& payload,
                   MqttOrder& order, std::string& why) {
    // An empty leaf covers another robot's topic as well as one that does not end in /set.
    const std::string leaf = device.SetLeaf(topic);
    if (leaf.empty())
        return Refuse(why, "not a command topic of this robot");
    // Comes before the payload is looked through, and the reason gives only its size: 4096 bytes
    // pass, 4097 do not.
    if (payload.size() > MQTT_PAYLOAD_MAX)
        return Refuse(why, "a payload of " + std::to_string(payload.size()) + " bytes, over " +
                               std::to_string(MQTT_PAYLOAD_MAX));
    if (!PlainName(payload))
        return Refuse(why, "not a name");
    // Filled apart from order, so that a refusal leaves the caller's order as it was.
    MqttOrder result;
    if (leaf == mqtt_topic::WALK) {
        const NamedCommand* c = FindNamedCommand(payload);
        if (!c || (c->group != CommandGroup::Walk && c->group != CommandGroup::Stop))
            return Refuse(why, "no walk called " + payload);
        result.kind = MqttOrder::Kind::Walk;
        result.command = CommandOf(*c);
    } else if (leaf == mqtt_topic::COMMAND) {
        if (payload == MQTT_PLAY_PRESS) {
            result.kind = MqttOrder::Kind::Play;
        } else {
            const NamedCommand* c = FindNamedCommand(payload);
            if (!c || c->group == CommandGroup::Walk || c->group == CommandGroup::Head)
                return Refuse(why, "no button called " + payload);
            // A stop pressed as a button takes the walk's slot, so it replaces a waiting walk and
            // is not refused when the queue is full.
            result.kind =
                c->group == CommandGroup::Stop ? MqttOrder::Kind::Walk : MqttOrder::Kind::Queued;
            result.command = CommandOf(*c);
        }
    } else if (leaf == mqtt_topic::ACTION) {
        if (RowsNamed(payload).empty())
            return Refuse(why, "no action called " + payload);
        result.kind = MqttOrder::Kind::Choose;
        result.choice = ActionSpelling(payload);
    } else {
        return Refuse(why, "not a command topic of this robot");
    }
    order = std::move(result);
    return true;
}

bool MqttOrders::Offer(const SessionCommand& command, const std::string& origin,
                       std::uint64_t nowMs) {
    // The stop has walks unset, so it is recognised by its text. A walk starts the watchdog's time
    // afresh; a stop ends it.
    if (command.walks || command.text == WalkingStop().text) {
        // The replacement gets a new number and so loses the old place: walk 0, sit 1, then walk 2
        // leaves sit to go first.
        m_walk = Slot{{command, origin}, m_nextSequence++};
        if (command.walks)
            m_lastWalkMs = nowMs;
        else
            m_lastWalkMs.reset();
        return true;
    }
    if (m_queue.size() >= QUEUE_DEPTH)
        return false;
    m_queue.push_back({{command, origin}, m_nextSequence++});
    return true;
}

void MqttOrders::Tick(std::uint64_t nowMs, bool walking) {
    // A walk at 5000 ms with a timeout of 10000 is due from 15000 on, that moment included.
    if (!m_lastWalkMs || nowMs < *m_lastWalkMs + m_walkTimeoutMs)
        return;
    // Once per walk: a stop that cannot get out now is the session's to give when the link
    // is back.
    m_lastWalkMs.reset();
    // A walk still waiting counts too: the stop replaces it, so it is never sent late.
    if (walking || (m_walk && m_walk->order.command.walks))
        m_walk = Slot{{WalkingStop(), MQTT_WATCHDOG_ORIGIN}, m_nextSequence++};
}

std::optional<std::uint64_t> MqttOrders::NextDeadline() const {
    if (!m_lastWalkMs)
        return std::nullopt;
    return *m_lastWalkMs + m_walkTimeoutMs;
}

std::optional<MqttOrders::Taken> MqttOrders::Take() {
    // Slot and queue share one numbering, so comparing the two fronts gives the oldest order
    // overall.
    if (!m_queue.empty() && (!m_walk || m_queue.front().sequence < m_walk->sequence)) {
        Taken taken = std::move(m_queue.front().order);
        m_queue.pop_front();
        return taken;
    }
    if (!m_walk)
        return std::nullopt;
    Taken taken = std::move(m_walk->order);
    m_walk.reset();
    return taken;
}
