// roxu-sim: a simulated robot for trying the panel out and for tests.
#include "sim/CommandLog.h"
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
        std::fprintf(stderr, "roxu-sim: %s\n(roxu-sim --help lists the switches)\n",
                     error.c_str());
        return 2;
    }
    if (options.help) {
        std::fputs(sim::SimOptions::Usage(), stdout);
        return 0;
    }
    sim::CommandLog log(stdout);
    sim::SimServer server(options, log);
    return server.Run();
}
