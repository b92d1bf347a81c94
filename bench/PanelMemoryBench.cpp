// Memory benchmark: peak resident memory with the control panel open (the whole program flow
// against roxu-sim), against a minimal Qt program showing one dialog with 37 plain widgets,
// run alternately. It prints; it never judges.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "ProbeRun.h"
#include "tests/support/SimRobot.h"

namespace {

constexpr int DEFAULT_RUNS = 9;
constexpr const char* ROBOT_ADDRESS = "127.0.5.31";

// The peak that the program reports once its window is ready; -1 without a reading.
long PeakOf(const std::string& program, const std::string& argument) {
    bench::ProbeReading r;
    return bench::RunProbe(program, argument, r) ? r.peakKb : -1;
}

} // namespace

int main(int argc, char** argv) {
    const std::string dir = bench::ProgramDir(argv[0]);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : DEFAULT_RUNS;
    const std::string panel = dir + "/bench_panel_open", baseline = dir + "/bench_panel_baseline";
    bench::ThrowawayProfile profile;
    if (!profile.Ready())
        return 1;

    std::vector<long> panelKb, baseKb;
    {
        // The simulator serves one connection after another, one for each run of the panel.
        SimRobot sim(ROBOT_ADDRESS);
        if (!sim.Listening()) {
            std::fprintf(stderr, "bench_panel_memory: roxu-sim did not start on %s\n",
                         ROBOT_ADDRESS);
            return 1;
        }
        PeakOf(panel, ROBOT_ADDRESS); // warm file cache, not counted
        PeakOf(baseline, "");
        for (int i = 0; i < runs; ++i) {
            const long p = PeakOf(panel, ROBOT_ADDRESS), b = PeakOf(baseline, "");
            if (p < 0 || b < 0) {
                std::fprintf(stderr, "bench_panel_memory: a run gave no reading\n");
                return 1;
            }
            panelKb.push_back(p);
            baseKb.push_back(b);
        }
    }
    const long p = bench::Median(panelKb), b = bench::Median(baseKb);
    std::printf("peak RSS with the window ready for input (median of %d runs, platform %s)\n", runs,
                getenv("QT_QPA_PLATFORM"));
    std::printf("  %-44s %9ld kB\n", "roxu-panel flow, control panel open", p);
    std::printf("  %-44s %9ld kB\n", "minimal Qt, one QDialog with 37 plain widgets", b);
    std::printf("  %-44s %9.2f\n", "ratio panel / minimal", b > 0 ? double(p) / double(b) : 0.0);
    return 0;
}
