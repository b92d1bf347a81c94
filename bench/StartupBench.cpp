// Start-up benchmark: time to a dialog ready for input and peak memory then, the panel
// against a minimal Qt program, run alternately in one go. It prints; it never judges.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

extern char** environ;

namespace {

constexpr int DEFAULT_RUNS = 15;

long long MonotonicNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

struct Sample {
    double ms;
    long peakKb;
};

// Starts the program, reads its "ready" line and waits for it to end.
bool RunOnce(const std::string& program, Sample& sample) {
    int out[2];
    if (pipe(out) != 0)
        return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
    pid_t pid;
    const long long started = MonotonicNs();
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (spawned != 0) {
        close(out[0]);
        return false;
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
    long peak = 0;
    const size_t at = text.find("ready ");
    if (at == std::string::npos ||
        std::sscanf(text.c_str() + at, "ready %lld %ld", &readyNs, &peak) != 2) {
        return false;
    }
    sample = {(readyNs - started) / 1e6, peak};
    return true;
}

double Median(std::vector<double> v) {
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
    constexpr int PROGRAMS = 3;
    const std::string programs[PROGRAMS] = {dir + "/startup_panel", dir + "/startup_baseline",
                                            dir + "/startup_same_controls"};
    std::vector<double> ms[PROGRAMS], kb[PROGRAMS];
    // The settings go to a throwaway folder, never the user's own.
    char profile[] = "/tmp/roxu-bench.XXXXXX";
    if (!mkdtemp(profile))
        return 1;
    setenv("XDG_CONFIG_HOME", profile, 1);
    if (!getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // One unmeasured run of each first, so that both start from a warm file cache.
    for (const std::string& p : programs) {
        Sample ignored;
        RunOnce(p, ignored);
    }
    for (int i = 0; i < runs; ++i) {
        for (int k = 0; k < PROGRAMS; ++k) {
            Sample s;
            if (!RunOnce(programs[k], s)) {
                std::fprintf(stderr, "startup_bench: %s gave no reading\n", programs[k].c_str());
                return 1;
            }
            ms[k].push_back(s.ms);
            kb[k].push_back(static_cast<double>(s.peakKb));
        }
    }
    const std::string rm = std::string("rm -rf '") + profile + "'";
    if (std::system(rm.c_str()) != 0)
        std::fprintf(stderr, "startup_bench: %s left behind\n", profile);

    const double tPanel = Median(ms[0]), tBase = Median(ms[1]), tSame = Median(ms[2]);
    const double mPanel = Median(kb[0]), mBase = Median(kb[1]), mSame = Median(kb[2]);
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
