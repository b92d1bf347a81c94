// How much of a query's time is the link's own pauses: 200 queries against roxu-sim.
#include "link/RobotLink.h"
#include "platform/Winsock.h"
#include "tests/support/ForwardingSocketApi.h"
#include "tests/support/SimRobot.h"

#include <chrono>
#include <cstdio>
#include <string>

namespace {

constexpr int QUERIES = 200;
constexpr const char* DEFAULT_ADDRESS = "127.0.2.60";
constexpr const char* VARIABLES[] = {"Batt_Rest", "Wait",     "Pink_Ball",
                                     "ROXUNE",    "Distance", "Distance_Cliff"};

// The operating system's sockets, with the pauses the link asks for added up.
class SleepCountingApi final : public testing_support::ForwardingSocketApi {
public:
    std::uint64_t sleptMs = 0;
    std::uint64_t sleeps = 0;

    // Adds the pause asked for, not one measured, and then really takes it through the base class,
    // so the wall time still contains it.
    void Sleep(std::uint32_t ms) override {
        sleptMs += ms;
        ++sleeps;
        ForwardingSocketApi::Sleep(ms);
    }

private:
};

} // namespace

int main(int argc, char** argv) {
    std::string address = argc > 1 ? argv[1] : DEFAULT_ADDRESS;
    SimRobot sim(address);
    if (!sim.Listening()) {
        std::fprintf(stderr, "bench_link_query: roxu-sim did not start on %s\n", address.c_str());
        return 1;
    }
    SleepCountingApi api;
    // In place before the link is made and opened; at the end of main the link goes first, then
    // the scope, then api.
    plat::SocketApiScope scope(api);
    CRobotLink link;
    if (!link.Open(sim.Address())) {
        std::fprintf(stderr, "bench_link_query: the model check failed\n");
        return 1;
    }

    // Drops whatever Open slept, so that the totals start with the queries.
    api.sleptMs = api.sleeps = 0;
    int failed = 0;
    auto start = std::chrono::steady_clock::now();
    // The six names are asked in turn: of 200 queries the first two get 34 each, the others 33. A
    // failed query still counts in the wall time and the average.
    for (int i = 0; i < QUERIES; ++i)
        failed += link.Query(VARIABLES[i % std::size(VARIABLES)]) == -1;
    double wallMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    link.Close();

    std::printf("queries            %d (%d failed)\n", QUERIES, failed);
    std::printf("wall time          %.1f ms (%.2f ms a query)\n", wallMs, wallMs / QUERIES);
    std::printf("link's own pauses  %llu ms in %llu sleeps\n",
                static_cast<unsigned long long>(api.sleptMs),
                static_cast<unsigned long long>(api.sleeps));
    // 2100 ms around 2000 ms of pauses gives 1.050. Without pauses there is nothing to divide by.
    if (api.sleptMs > 0)
        std::printf("wall / pauses      %.3f\n", wallMs / static_cast<double>(api.sleptMs));
    else
        std::printf("wall / pauses      (no pauses: every answer was there at once)\n");
    return 0;
}
