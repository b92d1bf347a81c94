// roxu as a user runs it: `roxu status` against a prompt roxu-sim, its wall time against the
// pauses the link itself takes for the same work; `roxu actions ANY` against `true`.
#include "cli/Roxu.h"
#include "platform/Winsock.h"
#include "tests/support/ForwardingSocketApi.h"
#include "tests/support/SimRobot.h"

#include <chrono>
#include <cstdio>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace {

constexpr const char* ROXU = ROXU_PATH;
constexpr const char* DEFAULT_ADDRESS = "127.0.53.1";
constexpr int STATUS_RUNS = 10;
constexpr int OFFLINE_RUNS = 50;

// The operating system's sockets, with the pauses the link asks for added up.
class SleepCountingApi final : public testing_support::ForwardingSocketApi {
public:
    std::uint64_t sleptMs = 0;
    void Sleep(std::uint32_t ms) override {
        sleptMs += ms;
        ForwardingSocketApi::Sleep(ms);
    }
};

class Discard final : public ResultSink {
public:
    bool Write(const std::string&) override { return true; }
};

// Runs a program with its output thrown away; its wall time in ms, or -1 if it failed.
double TimeProgram(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    std::vector<std::string> copy = args;
    for (std::string& a : copy)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", 01, 0);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = -1;
    char* noEnv[] = {nullptr};
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), noEnv);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? ms : -1;
}

} // namespace

int main(int argc, char** argv) {
    const std::string address = argc > 1 ? argv[1] : DEFAULT_ADDRESS;
    SimRobot sim(address);
    if (!sim.Listening()) {
        std::fprintf(stderr, "bench_roxu: roxu-sim did not start on %s\n", address.c_str());
        return 1;
    }

    // Side by side: the link's pauses for one status in this process, then the program.
    double pausesMs = 0, wallMs = 0;
    int failed = 0;
    for (int i = 0; i < STATUS_RUNS; ++i) {
        {
            SleepCountingApi api;
            plat::SocketApiScope scope(api);
            Discard out;
            std::ostringstream err;
            failed += RunRoxu({"-a", address, "status"}, out, err, {}) != 0;
            pausesMs += static_cast<double>(api.sleptMs);
        }
        const double ms = TimeProgram({ROXU, "-a", address, "status"});
        failed += ms < 0;
        wallMs += ms;
    }
    std::printf("roxu status, %d runs (%d failed)\n", STATUS_RUNS, failed);
    std::printf("  the link's pauses  %.1f ms a run\n", pausesMs / STATUS_RUNS);
    std::printf("  wall time          %.1f ms a run\n", wallMs / STATUS_RUNS);
    std::printf("  ratio              %.3f (aim: at most 1.05)\n", wallMs / pausesMs);

    double trueMs = 0, actionsMs = 0;
    failed = 0;
    for (int i = 0; i < OFFLINE_RUNS; ++i) {
        const double t = TimeProgram({"/bin/true"});
        const double a = TimeProgram({ROXU, "actions", "ANY"});
        failed += t < 0 || a < 0;
        trueMs += t;
        actionsMs += a;
    }
    std::printf("roxu actions ANY against true, %d runs each (%d failed)\n", OFFLINE_RUNS, failed);
    std::printf("  true               %.2f ms a run\n", trueMs / OFFLINE_RUNS);
    std::printf("  roxu actions ANY   %.2f ms a run\n", actionsMs / OFFLINE_RUNS);
    std::printf("  ratio              %.2f\n", actionsMs / trueMs);
    return 0;
}
