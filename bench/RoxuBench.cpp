// roxu as a user runs it: `roxu status` against a prompt roxu-sim, its wall time against the
// pauses the link itself takes for the same work; `roxu actions ANY` against `true`; `roxu scan`
// of a /24 and of 1 024 addresses against the time each address is given.
#include "TimeProgram.h"
#include "cli/Roxu.h"
#include "platform/Winsock.h"
#include "tests/support/ForwardingSocketApi.h"
#include "tests/support/SimRobot.h"

#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr const char* ROXU = ROXU_PATH;
constexpr const char* DEFAULT_ADDRESS = "127.0.53.1";
constexpr int STATUS_RUNS = 10;
constexpr int OFFLINE_RUNS = 50;
constexpr int SCAN_RUNS = 3;
constexpr unsigned SCAN_TIMEOUT_MS = 1000;
// The scans' networks: robots, and a host that accepts and never answers (it takes the whole
// time of its address), in the /24 and in the last /24 of the /22.
constexpr const char* SCAN_ROBOTS[] = {"127.0.64.5", "127.0.64.200"};
constexpr const char* SCAN_SILENT[] = {"127.0.64.31", "127.0.67.31"};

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
        const double ms = bench::TimeProgram({ROXU, "-a", address, "status"});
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
        const double t = bench::TimeProgram({"/bin/true"});
        const double a = bench::TimeProgram({ROXU, "actions", "ANY"});
        failed += t < 0 || a < 0;
        trueMs += t;
        actionsMs += a;
    }
    std::printf("roxu actions ANY against true, %d runs each (%d failed)\n", OFFLINE_RUNS, failed);
    std::printf("  true               %.2f ms a run\n", trueMs / OFFLINE_RUNS);
    std::printf("  roxu actions ANY   %.2f ms a run\n", actionsMs / OFFLINE_RUNS);
    std::printf("  ratio              %.2f\n", actionsMs / trueMs);

    std::vector<std::unique_ptr<SimRobot>> scanned;
    for (const char* a : SCAN_ROBOTS)
        scanned.push_back(std::make_unique<SimRobot>(a));
    for (const char* a : SCAN_SILENT)
        scanned.push_back(std::make_unique<SimRobot>(a, std::vector<std::string>{"--silent"}));
    struct Scan {
        const char* what;
        std::vector<std::string> args;
        double aim;
    } scans[] = {
        {"a /24 (254 addresses)", {"127.0.64.0/24"}, 1.3},
        {"1 024 addresses (a /22, --force)", {"127.0.64.0/22", "--force"}, 1.5},
    };
    for (const Scan& scan : scans) {
        std::vector<std::string> args = {ROXU, "scan", "--timeout",
                                         std::to_string(SCAN_TIMEOUT_MS)};
        args.insert(args.end(), scan.args.begin(), scan.args.end());
        double total = 0;
        failed = 0;
        for (int i = 0; i < SCAN_RUNS; ++i) {
            const double ms = bench::TimeProgram(args);
            failed += ms < 0;
            total += ms;
        }
        std::printf("roxu scan of %s, 2 robots and silent hosts, %d runs (%d failed)\n", scan.what,
                    SCAN_RUNS, failed);
        std::printf("  time per address   %u ms\n", SCAN_TIMEOUT_MS);
        std::printf("  wall time          %.1f ms a run\n", total / SCAN_RUNS);
        std::printf("  ratio              %.3f (aim: at most %.1f)\n",
                    total / SCAN_RUNS / SCAN_TIMEOUT_MS, scan.aim);
    }
    return 0;
}
