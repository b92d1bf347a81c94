// Fuzzes the reading of a command topic and its payload (the input's first line the topic, the
// rest the payload): no crash, and nothing read but a name of the vocabulary or the catalogue
// on one of the robot's own command topics.
#include "catalogue/CatalogueView.h"
#include "cli/mqtt/MqttOrders.h"
#include "robots/Vocabulary.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const MqttDevice device("roxu", "homeassistant", "127.0.0.1", "rex", "fuzz");
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::size_t end = input.find('\n');
    const std::string topic = input.substr(0, end);
    const std::string payload = end == std::string::npos ? "" : input.substr(end + 1);
    MqttOrder order;
    std::string why;
    if (!ReadMqttOrder(device, topic, payload, order, why)) {
        if (why.empty())
            std::abort();
        return 0;
    }
    const std::string base = "roxu/127.0.0.1/";
    const bool walkTopic = topic == base + "walk/set";
    const bool commandTopic = topic == base + "command/set";
    const bool actionTopic = topic == base + "action/set";
    if (payload.size() > MQTT_PAYLOAD_MAX)
        std::abort();
    const NamedCommand* named = FindNamedCommand(payload);
    switch (order.kind) {
    case MqttOrder::Kind::Walk:
    case MqttOrder::Kind::Queued:
        if (!named || named->text != order.command.text || !(walkTopic || commandTopic) ||
            named->group == CommandGroup::Head)
            std::abort();
        break;
    case MqttOrder::Kind::Play:
        if (!commandTopic || payload != MQTT_PLAY_PRESS)
            std::abort();
        break;
    case MqttOrder::Kind::Choose:
        if (!actionTopic || order.choice != payload || RowsNamed(payload).empty())
            std::abort();
        break;
    }
    return 0;
}
