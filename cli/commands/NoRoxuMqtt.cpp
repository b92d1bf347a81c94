// A build without the MQTT client: roxu mqtt says so and sends nothing.
#include "cli/RoxuCommand.h"

namespace {

class NoRoxuMqtt final : public RoxuCommand {
public:
    NoRoxuMqtt() : RoxuCommand("mqtt", "(not in this build: Linux only)") {}
    bool TalksToRobot() const override { return false; }
    int Run(CommandRun& r) override {
        return r.Usage("mqtt is not in this build of roxu; the Linux build has it");
    }
};

} // namespace

std::unique_ptr<RoxuCommand> MakeRoxuMqtt() {
    return std::make_unique<NoRoxuMqtt>();
}
