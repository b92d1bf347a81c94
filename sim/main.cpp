// roxu-sim: a simulated robot for trying the panel out and for tests.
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
    return server.Run();
}
