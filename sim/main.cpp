// roxu-sim: a simulated robot for trying the panel out and for tests.
#include "link/AddressText.h" // where the panel keeps the address it offers
#include "platform/ChildProcess.h"
#include "platform/RunSettings.h"
#include "sim/CommandLog.h"
#include "sim/SimConstants.h"
#include "sim/SimOptions.h"
#include "sim/SimServer.h"

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    sim::SimOptions options;
    std::string error;
    if (!options.Parse(args, error)) {
        std::fprintf(stderr, "roxu-sim: %s\n(roxu-sim --help lists the switches)\n", error.c_str());
        return sim::EXIT_BAD_COMMAND_LINE;
    }
    if (options.help) {
        std::fputs(sim::SimOptions::Usage().c_str(), stdout);
        return sim::EXIT_ORDERLY;
    }
    sim::CommandLog log(stdout, options.timestamps
                                    ? sim::CommandLog::Clock(sim::CommandLog::MonotonicMicros)
                                    : sim::CommandLog::Clock());
    sim::SimServer server(options, log);

    // The panel started on this robot offers its address from settings of its own run: the
    // address the user remembers is neither read nor changed.
    plat::ChildProcess panel;
    if (!options.panel.empty()) {
        server.OnListening([&] {
            const std::string settings =
                plat::RunSetting(SETTINGS_SECTION, SETTINGS_ADDRESS_ENTRY, options.address);
            std::string why;
            if (!panel.Start(options.panel, {}, {{plat::RUN_SETTINGS_VARIABLE, settings}}, why)) {
                std::fprintf(stderr, "roxu-sim: cannot start %s: %s\n", options.panel.c_str(),
                             why.c_str());
                return false;
            }
            log.Note("started " + options.panel);
            return true;
        });
        server.KeepRunningWhile([&] {
            if (panel.Running())
                return true;
            log.Note(options.panel + " ended");
            return false;
        });
    }
    return server.Run();
}
