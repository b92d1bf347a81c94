// Runs a benchmark program that reports "ready <ns> <peak kB>" (BenchProbe.h) and reads it.
#pragma once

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

namespace bench {

struct ProbeReading {
    long long startedNs; // when the program was started
    long long readyNs;   // when it said its window was ready
    long peakKb;         // its peak resident memory then
};

inline long long NowNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

// Starts program (with one argument unless it is empty), reads its "ready" line and waits
// for it to end. False when it could not start or never said it was ready.
inline bool RunProbe(const std::string& program, const std::string& argument,
                     ProbeReading& reading) {
    int out[2];
    if (pipe(out) != 0)
        return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    char* argv[] = {const_cast<char*>(program.c_str()),
                    argument.empty() ? nullptr : const_cast<char*>(argument.c_str()), nullptr};
    pid_t pid;
    reading.startedNs = NowNs();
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
    const size_t at = text.find("ready ");
    return at != std::string::npos &&
           std::sscanf(text.c_str() + at, "ready %lld %ld", &reading.readyNs, &reading.peakKb) == 2;
}

// The folder of this benchmark's own executable, where its probe programs are built too.
inline std::string ProgramDir(const char* argv0) {
    const std::string self = argv0;
    const size_t slash = self.rfind('/');
    return slash == std::string::npos ? std::string(".") : self.substr(0, slash);
}

template <class T> T Median(std::vector<T> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? T{} : v[v.size() / 2];
}

// Settings of the probe programs go to a throwaway folder, never the user's own; without a
// display they run offscreen. The folder is removed when this object ends.
class ThrowawayProfile {
public:
    ThrowawayProfile() {
        if (!mkdtemp(m_path))
            m_path[0] = '\0';
        else
            setenv("XDG_CONFIG_HOME", m_path, 1);
        if (!getenv("QT_QPA_PLATFORM"))
            setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    ~ThrowawayProfile() {
        if (!m_path[0])
            return;
        const std::string rm = std::string("rm -rf '") + m_path + "'";
        if (std::system(rm.c_str()) != 0)
            std::fprintf(stderr, "%s left behind\n", m_path);
    }
    ThrowawayProfile(const ThrowawayProfile&) = delete;
    ThrowawayProfile& operator=(const ThrowawayProfile&) = delete;
    bool Ready() const { return m_path[0] != '\0'; }

private:
    char m_path[32] = "/tmp/roxu-bench.XXXXXX";
};

} // namespace bench
