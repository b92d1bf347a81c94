// Memory benchmark: peak resident memory with the control panel open (the whole program flow
// against roxu-sim), against a minimal Qt program showing one dialog with 37 plain widgets,
// run alternately. It prints; it never judges.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/SimRobot.h"

extern char** environ;

namespace {

constexpr int DEFAULT_RUNS = 9;
constexpr const char* ROBOT_ADDRESS = "127.0.5.31";

// Runs the program with one argument and reads the peak it reports once ready; -1 if none.
long PeakOf(const std::string& program, const std::string& argument) {
    int out[2];
    if (pipe(out) != 0)
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(argument.c_str()),
                    nullptr};
    pid_t pid;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (spawned != 0) {
        close(out[0]);
        return -1;
    }
    std::string text;
    char buf[256];
    ssize_t n;
    while ((n = read(out[0], buf, sizeof buf)) > 0)
        text.append(buf, static_cast<size_t>(n));
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    long long readyNs = 0;
    long peak = -1;
    const size_t at = text.find("ready ");
    if (at == std::string::npos ||
        std::sscanf(text.c_str() + at, "ready %lld %ld", &readyNs, &peak) != 2) {
        return -1;
    }
    return peak;
}

long Median(std::vector<long> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    const std::string dir = [&] {
        std::string self = argv[0];
        const size_t slash = self.rfind('/');
        return slash == std::string::npos ? std::string(".") : self.substr(0, slash);
    }();
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : DEFAULT_RUNS;
    const std::string panel = dir + "/bench_panel_open", baseline = dir + "/bench_panel_baseline";
    char profile[] = "/tmp/roxu-bench.XXXXXX";
    if (!mkdtemp(profile))
        return 1;
    setenv("XDG_CONFIG_HOME", profile, 1);
    if (!getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);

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
    const std::string rm = std::string("rm -rf '") + profile + "'";
    if (std::system(rm.c_str()) != 0)
        std::fprintf(stderr, "bench_panel_memory: %s left behind\n", profile);

    const long p = Median(panelKb), b = Median(baseKb);
    std::printf("peak RSS with the window ready for input (median of %d runs, platform %s)\n", runs,
                getenv("QT_QPA_PLATFORM"));
    std::printf("  %-44s %9ld kB\n", "roxu-panel flow, control panel open", p);
    std::printf("  %-44s %9ld kB\n", "minimal Qt, one QDialog with 37 plain widgets", b);
    std::printf("  %-44s %9.2f\n", "ratio panel / minimal", b > 0 ? double(p) / double(b) : 0.0);
    return 0;
}
