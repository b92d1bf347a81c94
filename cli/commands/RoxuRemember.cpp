// roxu remember: the address the panel offers at its next start, shown or set; the only write
// roxu makes to the panel's settings.
#include "cli/RoxuCommand.h"
#include "cli/scan/FindRobots.h"

#include <CLI/CLI.hpp>

namespace {

class RoxuRemember final : public RoxuCommand {
public:
    RoxuRemember()
        : RoxuCommand("remember", "the address the panel offers at its next start, shown or set") {}

    void Define(CLI::App& c) override {
        m_addressOption = c.add_option("ADDRESS", m_address,
                                       "the robot's address, four numbers from 0 to 255 joined "
                                       "by dots; without it the remembered address is printed")
                              ->type_name("A.B.C.D");
    }

    bool TalksToRobot() const override { return false; }

    int Run(CommandRun& r) override {
        const std::optional<std::string> address = m_addressOption && m_addressOption->count()
                                                       ? std::optional<std::string>(m_address)
                                                       : std::nullopt;
        return RunRemember(address, r.Output(), r.ErrorOutput(), ScanSurroundingsOf(r.Around()));
    }

private:
    std::string m_address;
    CLI::Option* m_addressOption = nullptr;
};

} // namespace

std::unique_ptr<RoxuCommand> MakeRoxuRemember() {
    return std::make_unique<RoxuRemember>();
}
