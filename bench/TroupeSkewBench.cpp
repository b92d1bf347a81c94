// roxu run on fifty roxu-sims at once: how far apart the robots receive each step (from the
// simulators' time-stamped logs), and the run's wall time against the same routine on one.
#include "TimeProgram.h"
#include "tests/support/SimRobot.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Starts fifty simulators, writes one routine of twenty steps and has roxu play it in each round,
// first on robot 1 alone, then on all fifty. TimeProgram gives the wall times; the skew comes from
// the simulators' logs alone. Those logs grow from round to round, so main notes their lengths
// before each round and reads the joint run's steps from there on.
constexpr const char* ROXU = ROXU_PATH;
constexpr int ROBOTS = 50;
constexpr const char* NETWORK = "127.0.24."; // robots 1 to 50
constexpr int STEPS = 20;
constexpr int RUNS = 3;
constexpr const char* QUERY_PREFIX = "PRINT:";
constexpr char NOTE_MARK = '#';

// The times at which a simulator logged each command, queries and notes left out.
std::vector<double> CommandTimes(const SimRobot& sim) {
    std::vector<double> times;
    for (const std::string& line : sim.Commands()) {
        // A log line is a time, a blank and the command: "812.4 PRINT:X" is dropped as a query,
        // while "812.4 PLAY:X" yields 812.4. The times are later printed as milliseconds without
        // conversion.
        const std::size_t blank = line.find(' ');
        if (blank == std::string::npos)
            continue;
        const std::string text = line.substr(blank + 1);
        if (text.empty() || text[0] == NOTE_MARK || text.rfind(QUERY_PREFIX, 0) == 0)
            continue;
        times.push_back(std::stod(line.substr(0, blank)));
    }
    return times;
}

// Sorts its own copy, so the caller's order survives. Needs at least one value; for twenty it
// averages the tenth and eleventh in order.
double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

} // namespace

int main() {
    std::vector<std::unique_ptr<SimRobot>> sims;
    std::string all;
    for (int i = 1; i <= ROBOTS; ++i) {
        const std::string address = NETWORK + std::to_string(i);
        sims.push_back(
            std::make_unique<SimRobot>(address, std::vector<std::string>{"--timestamps"}));
        if (!sims.back()->Listening()) {
            std::printf("roxu-sim on %s did not start\n", address.c_str());
            return 1;
        }
        all += (all.empty() ? "" : ",") + address;
    }
    const char* steps[] = {"look up", "look down", "send stand", "look left", "look right"};
    const std::string path = "/tmp/roxu-troupe-bench-" + std::to_string(getpid()) + ".routine";
    {
        // The inner block closes the stream, so the routine is fully written to disk before roxu
        // reads it.
        std::ofstream routine(path);
        // The five steps repeat four times to make twenty.
        for (int i = 0; i < STEPS; ++i)
            routine << steps[i % 5] << "\n";
    }

    std::vector<double> ratios, largest, medians, one, many;
    for (int run = 0; run < RUNS; ++run) {
        // Log lengths at the start of the round, taken before the single run, which adds to robot
        // 1's log only.
        std::vector<std::size_t> before;
        for (const auto& sim : sims)
            before.push_back(CommandTimes(*sim).size());
        const double single =
            bench::TimeProgram({ROXU, "-a", std::string(NETWORK) + "1", "run", path});
        const double together = bench::TimeProgram({ROXU, "-a", all, "run", path});
        // TimeProgram returns -1 for a run that did not start or did not end with status 0.
        if (single < 0 || together < 0) {
            std::printf("a run failed\n");
            return 1;
        }
        one.push_back(single);
        many.push_back(together);
        // Each ratio pairs two runs of the same round, so a slower spell of the machine weighs on
        // both sides.
        ratios.push_back(together / single);
        // The fifty robots' times of each step of the run on all of them.
        std::vector<double> spreads;
        for (int step = 0; step < STEPS; ++step) {
            // Sentinels beyond any real time, so the first robot read sets both.
            double first = 1e300, last = -1e300;
            for (std::size_t r = 0; r < sims.size(); ++r) {
                const std::vector<double> times = CommandTimes(*sims[r]);
                // The first robot also took the run on its own, before this one.
                const std::size_t skip = before[r] + (r == 0 ? STEPS : 0);
                // Indexing by step relies on one logged command per step. In the second round
                // robot 1 starts with 40 entries and skips 60, while the others start with 20 and
                // skip 20.
                if (times.size() < skip + STEPS) {
                    std::printf("robot %zu logged %zu of its steps\n", r + 1, times.size() - skip);
                    return 1;
                }
                first = std::min(first, times[skip + step]);
                last = std::max(last, times[skip + step]);
            }
            // Latest minus earliest receipt: 812.4 and 815.1 as the extremes give a spread of 2.7
            // ms.
            spreads.push_back(last - first);
        }
        largest.push_back(*std::max_element(spreads.begin(), spreads.end()));
        medians.push_back(Median(spreads));
    }
    std::remove(path.c_str());
    std::printf("roxu run, %d steps, on %d roxu-sims at once against one (%d runs side by side)\n",
                STEPS, ROBOTS, RUNS);
    // The largest is the worst step of all rounds; the other figure is the median of the rounds'
    // medians.
    std::printf("  spread of a step's receipt over the robots: largest %.2f ms, median over the "
                "steps %.2f ms (aim: 5 ms or less)\n",
                *std::max_element(largest.begin(), largest.end()), Median(medians));
    // The ratio is the median of the rounds' ratios, so it can differ slightly from the quotient
    // of the two times printed beside it.
    std::printf(
        "  wall time: %.0f ms on %d robots, %.0f ms on one: ratio %.3f (aim: 1.10 or less)\n",
        Median(many), ROBOTS, Median(one), Median(ratios));
    return 0;
}
