// roxu's entry point: the real standard output, environment, settings store and interrupt.
#include "cli/Roxu.h"
#include "link/AddressText.h"
#include "platform/HostLookup.h"
#include "platform/Interrupt.h"
#include "platform/ProfileStore.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>

namespace {

// Standard output, flushed line by line so that a watcher sees each sample at once. A reader
// that has gone ends the output quietly; any other failure is reported once.
class StandardOutput final : public ResultSink {
public:
    bool Write(const std::string& text) override {
        if (m_failed)
            return false;
        errno = 0;
        const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size() &&
                             std::fflush(stdout) == 0;
        if (written)
            return true;
        m_failed = true;
        if (!plat::WriteFoundNoReader()) {
            m_error = true;
            std::perror("roxu: standard output");
        }
        return false;
    }
    // The results could not be written, for another reason than a reader that left.
    bool Error() const { return m_error; }

private:
    bool m_failed = false;
    bool m_error = false;
};

} // namespace

int main(int argc, char** argv) {
    plat::IgnoreBrokenPipe();
    StandardOutput out;
    RoxuSurroundings around;
    around.environment = [](const char* name) -> std::optional<std::string> {
        const char* value = std::getenv(name);
        if (!value)
            return std::nullopt;
        return std::string(value);
    };
    around.rememberedAddress = [] {
        return plat::ReadProfileText(SETTINGS_REGISTRY_KEY, PANEL_APPLICATION_NAME,
                                     SETTINGS_SECTION, SETTINGS_ADDRESS_ENTRY);
    };
    around.catchInterrupt = plat::CatchInterrupt;
    around.interrupted = plat::InterruptRequested;
    around.localNetworks = plat::ListInterfaceNetworks;
    around.storeAddress = [](const std::string& text) {
        return plat::WriteProfileText(SETTINGS_REGISTRY_KEY, PANEL_APPLICATION_NAME,
                                      SETTINGS_SECTION, SETTINGS_ADDRESS_ENTRY, text.c_str());
    };
    around.standardInput = [](std::size_t maxBytes) -> std::optional<std::string> {
        std::string text;
        char chunk[4096];
        while (text.size() <= maxBytes) {
            const std::size_t got = std::fread(chunk, 1, sizeof chunk, stdin);
            text.append(chunk, got);
            if (got < sizeof chunk)
                break;
        }
        if (std::ferror(stdin))
            return std::nullopt;
        return text;
    };
    around.wallClockMs = [] {
        return static_cast<std::int64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                             std::chrono::system_clock::now().time_since_epoch())
                                             .count());
    };
    around.errorIsTerminal = plat::ErrorOutputIsTerminal;
    around.onTerminal = plat::InputAndOutputAreTerminal;
    around.lookUpHost = [](const std::string& name) -> std::optional<IpAddress4> {
        const auto bytes = plat::LookUpHostIpv4(name);
        if (!bytes)
            return std::nullopt;
        IpAddress4 address{};
        for (std::size_t i = 0; i < bytes->size(); ++i)
            address.bytes[i] = (*bytes)[i];
        return address;
    };
    const int code =
        RunRoxu(std::vector<std::string>(argv + 1, argv + argc), out, std::cerr, around);
    // Results that were lost count as a failed send of their own.
    if (code == ROXU_EXIT_DONE && out.Error())
        return ROXU_EXIT_NO_ANSWER;
    return code;
}
