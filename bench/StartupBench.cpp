// Start-up benchmark: time to a dialog ready for input and peak memory then, the panel
// against a minimal Qt program, run alternately in one go. It prints; it never judges.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "ProbeRun.h"

namespace {
constexpr int DEFAULT_RUNS = 15;
} // namespace

int main(int argc, char** argv) {
    const std::string dir = bench::ProgramDir(argv[0]);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : DEFAULT_RUNS;
    constexpr int PROGRAMS = 3;
    const std::string programs[PROGRAMS] = {dir + "/startup_panel", dir + "/startup_baseline",
                                            dir + "/startup_same_controls"};
    std::vector<double> ms[PROGRAMS], kb[PROGRAMS];
    bench::ThrowawayProfile profile;
    if (!profile.Ready())
        return 1;
    // One unmeasured run of each first, so that both start from a warm file cache.
    for (const std::string& p : programs) {
        bench::ProbeReading ignored;
        bench::RunProbe(p, "", ignored);
    }
    for (int i = 0; i < runs; ++i) {
        for (int k = 0; k < PROGRAMS; ++k) {
            bench::ProbeReading s;
            if (!bench::RunProbe(programs[k], "", s)) {
                std::fprintf(stderr, "startup_bench: %s gave no reading\n", programs[k].c_str());
                return 1;
            }
            ms[k].push_back((s.readyNs - s.startedNs) / 1e6);
            kb[k].push_back(static_cast<double>(s.peakKb));
        }
    }
    const double tPanel = bench::Median(ms[0]), tBase = bench::Median(ms[1]),
                 tSame = bench::Median(ms[2]);
    const double mPanel = bench::Median(kb[0]), mBase = bench::Median(kb[1]),
                 mSame = bench::Median(kb[2]);
    std::printf("start-up to a dialog ready for input (median of %d runs, platform %s)\n", runs,
                getenv("QT_QPA_PLATFORM"));
    std::printf("  %-36s %9s %12s\n", "", "time ms", "peak RSS kB");
    std::printf("  %-36s %9.1f %12.0f\n", "roxu-panel, address dialog", tPanel, mPanel);
    std::printf("  %-36s %9.1f %12.0f\n", "minimal Qt, one empty QDialog", tBase, mBase);
    std::printf("  %-36s %9.1f %12.0f\n", "plain Qt, the same controls by hand", tSame, mSame);
    std::printf("  %-36s %9.2f %12.2f\n", "ratio panel / empty QDialog", tPanel / tBase,
                mPanel / mBase);
    std::printf("  %-36s %9.2f %12.2f\n", "ratio panel / same controls", tPanel / tSame,
                mPanel / mSame);
    return 0;
}
