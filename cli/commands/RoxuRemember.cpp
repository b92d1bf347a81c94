// roxu remember: the address the panel offers at its next start, shown or set; the only write
// roxu makes to the panel's settings.
#include "cli/RoxuCommand.h"
#include "link/RobotLink.h"
#include "platform/DataExchange.h"
#include "robots/DialogAddress.h"

#include <CLI/CLI.hpp>

#include <algorithm>

namespace {

// The address dialog's boxes, as its message names them.
constexpr const char* BOX_NAMES[] = {"first", "second", "third", "fourth"};
constexpr std::size_t ADDRESS_DOTS = 3;
// Addresses from here on are multicast, reserved or the broadcast: never one robot's.
constexpr unsigned FIRST_MULTICAST_BYTE = 224;

// Whether a robot can ever have the address: not "this network" (0.x.x.x), nor multicast,
// reserved or broadcast.
bool CanBeARobot(const IpAddress4& a) {
    return a.bytes[0] != 0 && a.bytes[0] < FIRST_MULTICAST_BYTE;
}

class RoxuRemember final : public RoxuCommand {
public:
    RoxuRemember()
        : RoxuCommand("remember", "the address the panel offers at its next start, shown or set") {}

    std::vector<std::string> Examples() const override {
        return {"roxu remember 192.168.1.23", "roxu remember"};
    }

    void Define(CLI::App& c) override {
        m_addressOption = c.add_option("ADDRESS", m_address,
                                       "the robot's address, four numbers from 0 to 255 joined "
                                       "by dots; without it the remembered address is printed")
                              ->type_name("A.B.C.D");
        c.add_flag("--check", m_check,
                   "ask the robot there for its model first: only a VMB-7 is remembered");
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
        const auto dots =
            static_cast<std::size_t>(std::count(m_address.begin(), m_address.end(), '.'));
        if (dots > ADDRESS_DOTS)
            return r.Usage(m_address + ": " + std::to_string(dots + 1) +
                           " numbers; an address is four numbers from 0 to 255 joined by dots");
        IpAddress4 read{};
        int box = 0;
        if (!ReadDialogAddress(m_address, read, box))
            return r.Usage(m_address + ": the " + BOX_NAMES[box] + " number: " + BYTE_FIELD_PROMPT);
        if (!CanBeARobot(read))
            return r.Usage(AddressText(read) +
                           ": no robot can have this address (0.x.x.x, multicast and broadcast "
                           "are never one machine's); nothing remembered");
        if (m_check) {
            CRobotLink link;
            OpenReport report;
            const bool opened = link.Open(read, report);
            link.Close();
            if (!opened) {
                r.Error(AddressText(read) + ": " + OpenFailureText(report) +
                        "; nothing remembered");
                return ROXU_EXIT_NO_ROBOT;
            }
        }
        if (!r.RememberAddress(read))
            return ROXU_EXIT_NO_ANSWER;
        // A message, as scan --remember says it: the output is for what is asked for.
        r.Error("remembered " + AddressText(read) + ": the panel offers it at its next start");
        return ROXU_EXIT_DONE;
    }

private:
    std::string m_address;
    CLI::Option* m_addressOption = nullptr;
    bool m_check = false;
};

} // namespace

std::unique_ptr<RoxuCommand> MakeRoxuRemember() {
    return std::make_unique<RoxuRemember>();
}
