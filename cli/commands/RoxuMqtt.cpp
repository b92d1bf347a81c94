// roxu mqtt: the robot in Home Assistant and any MQTT home, on one link.
#include "cli/RoxuCommand.h"
#include "cli/mqtt/MqttCommand.h"

#include <CLI/CLI.hpp>

#include <sstream>

namespace {

class RoxuMqtt final : public RoxuCommand {
public:
    RoxuMqtt()
        : RoxuCommand("mqtt", "the robot on an MQTT broker, with Home Assistant's discovery of "
                              "its sensors and buttons") {}

    std::vector<std::string> Examples() const override { return {"roxu mqtt --broker 127.0.0.1"}; }

    std::string Footer() const override {
        return "States go to PREFIX/ADDRESS/..., commands come by name from "
               "PREFIX/ADDRESS/.../set; anything\nelse is refused with a line on stderr and "
               "nothing is sent. A walk stops when no new walk\norder came for the walk "
               "timeout. The password is read from its file only, which only its\nowner may "
               "read. Several robots are a device each. Ctrl-C stops a walking robot, says offline "
               "and\nends.";
    }

    void Define(CLI::App& c) override {
        c.add_option("--broker", m_options.broker, "the broker (port 1883, 8883 with --tls)")
            ->type_name("HOST[:PORT]")
            ->required();
        c.add_option("--username", m_options.username, "the user name on the broker");
        c.add_option("--password-file", m_options.passwordFile,
                     "the password, the first line of a file only its owner may read")
            ->type_name("FILE");
        c.add_flag("--tls", m_options.tls, "TLS to the broker, its certificate checked");
        c.add_option("--cafile", m_options.caFile,
                     "the certificates the broker's must chain to (default: the system's)")
            ->type_name("FILE");
        c.add_option("--client-id", m_options.clientId, "the client's name (default roxu-ADDRESS)");
        c.add_option("--prefix", m_options.prefix,
                     "the topics' start (default " + std::string(MQTT_DEFAULT_PREFIX) + ")");
        c.add_option("--discovery-prefix", m_options.discoveryPrefix,
                     "Home Assistant's discovery prefix (default " +
                         std::string(MQTT_DEFAULT_DISCOVERY_PREFIX) + ")");
        c.add_option("--walk-timeout-ms", m_options.walkTimeoutMs,
                     "a walk not renewed for this long gets the walking stop (default " +
                         std::to_string(MqttOrders::DEFAULT_WALK_TIMEOUT_MS) + ")")
            ->type_name("MS");
        c.add_flag("--quiet", m_options.quiet, "no line for each command sent");
    }

    bool TakesSeveralRobots() const override { return true; }

    int Check(CommandRun& r) override {
        std::string error;
        if (!CheckMqttOptions(m_options, error))
            return r.Usage(error);
        return ROXU_EXIT_DONE;
    }

    int Run(CommandRun& r) override {
        MqttSurroundings around;
        around.print = [&r](const std::string& line) { return r.Print(line); };
        around.log = [&r](const std::string& message) { r.Error(message); };
        around.catchInterrupt = [&r] { r.CatchInterrupt(); };
        around.interrupted = [&r] { return r.Interrupted(); };
        around.version = ROXU_VERSION;
        std::ostringstream err;
        const int code = RunMqtt(*r.troupe, m_options, around, err);
        if (!err.str().empty())
            r.Error(err.str());
        return code;
    }

private:
    MqttOptions m_options;
};

} // namespace

std::unique_ptr<RoxuCommand> MakeRoxuMqtt() {
    return std::make_unique<RoxuMqtt>();
}
