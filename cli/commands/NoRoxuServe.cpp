// A build without the page's server: roxu serve says so and sends nothing.
#include "cli/RoxuCommand.h"

namespace {

class NoRoxuServe final : public RoxuCommand {
public:
    NoRoxuServe() : RoxuCommand("serve", "(not in this build: Linux and Windows only)") {}
    bool TalksToRobot() const override { return false; }
    int Run(CommandRun& r) override {
        return r.Usage(
            "serve is not in this build of roxu; the Linux and the Windows builds have it");
    }
};

} // namespace

std::unique_ptr<RoxuCommand> MakeRoxuServe() {
    return std::make_unique<NoRoxuServe>();
}
