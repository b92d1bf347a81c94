// roxu remember: the address the panel offers at its next start, shown or set; the only write
// roxu makes to the panel's settings.
#include "cli/RoxuCommand.h"
#include "platform/DataExchange.h"
#include "robots/DialogAddress.h"

#include <CLI/CLI.hpp>

namespace {

// The address dialog's boxes, as its message names them.
constexpr const char* BOX_NAMES[] = {"first", "second", "third", "fourth"};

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

    // Without an address: prints the remembered one. With one: checks it as the address
    // dialog does and stores it.
    int Run(CommandRun& r) override {
        if (!m_addressOption || m_addressOption->count() == 0) {
            if (const std::optional<IpAddress4> remembered = r.RememberedAddress()) {
                r.Print(AddressText(*remembered));
                return ROXU_EXIT_DONE;
            }
            r.Error("no address is remembered; the panel offers " + AddressText(DEFAULT_ADDRESS) +
                    " at its next start");
            return ROXU_EXIT_NO_ROBOT;
        }
        IpAddress4 read{};
        int box = 0;
        if (!ReadDialogAddress(m_address, read, box))
            return r.Usage(m_address + ": the " + BOX_NAMES[box] + " number: " + BYTE_FIELD_PROMPT);
        if (!r.RememberAddress(read))
            return ROXU_EXIT_NO_ANSWER;
        r.Print("remembered " + AddressText(read));
        return ROXU_EXIT_DONE;
    }

private:
    std::string m_address;
    CLI::Option* m_addressOption = nullptr;
};

} // namespace

std::unique_ptr<RoxuCommand> MakeRoxuRemember() {
    return std::make_unique<RoxuRemember>();
}
