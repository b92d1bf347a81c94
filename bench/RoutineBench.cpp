// What the routine language costs a run: `roxu run` of a loop testing `if ball seen` a
// thousand times against roxu-sim, its wall time against a routine of as many bare
// `query Pink_Ball` steps and against as many queries on the link in this process.
#include "TimeProgram.h"
#include "link/RobotLink.h"
#include "link/RobotVocabulary.h"
#include "tests/support/SimRobot.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

constexpr const char* ROXU = ROXU_PATH;
constexpr const char* DEFAULT_ADDRESS = "127.0.53.2";
constexpr int ROUNDS = 1000;
constexpr int RUNS = 5;

// A routine in a file of its own, removed at the end.
class RoutineFile {
public:
    explicit RoutineFile(const std::string& text) {
        char name[] = "/tmp/roxu-routine-bench-XXXXXX";
        const int fd = mkstemp(name);
        if (fd >= 0)
            close(fd);
        m_path = name;
        std::ofstream(m_path) << text;
    }
    ~RoutineFile() { std::remove(m_path.c_str()); }
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

// The wall time of one run of the routine, added to total; a failed run counted in failed.
void TimeRun(const std::string& address, const RoutineFile& routine, double& total, int& failed) {
    const double ms = bench::TimeProgram({ROXU, "-a", address, "run", routine.Path()});
    failed += ms < 0;
    total += ms;
}

} // namespace

int main(int argc, char** argv) {
    const std::string address = argc > 1 ? argv[1] : DEFAULT_ADDRESS;
    SimRobot sim(address);
    if (!sim.Listening()) {
        std::fprintf(stderr, "bench_routine: roxu-sim did not start on %s\n", address.c_str());
        return 1;
    }
    std::string queries;
    for (int i = 0; i < ROUNDS; ++i)
        queries += "query Pink_Ball\n";
    const RoutineFile loop("repeat " + std::to_string(ROUNDS) + "\n  if ball seen\n  end\nend\n");
    const RoutineFile bare(queries);

    // Taken in turns, so that whatever else the machine does weighs on both alike.
    int failed = 0;
    double loopMs = 0, bareMs = 0;
    for (int i = 0; i < RUNS; ++i) {
        TimeRun(address, loop, loopMs, failed);
        TimeRun(address, bare, bareMs, failed);
    }
    loopMs /= RUNS;
    bareMs /= RUNS;

    // The floor: the same number of questions on one link, without a program around them.
    CRobotLink link;
    double linkMs = 0;
    if (link.Open(sim.Address())) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < ROUNDS; ++i)
            failed += link.Query(VAR_PINK_BALL) == NO_ANSWER;
        linkMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                     .count();
        link.Close();
    } else {
        ++failed;
    }

    std::printf("roxu run, %d rounds, %d runs each (%d failed)\n", ROUNDS, RUNS, failed);
    std::printf("  repeat/if ball seen      %.1f ms a run\n", loopMs);
    std::printf("  bare query steps         %.1f ms a run\n", bareMs);
    std::printf("  queries on one link      %.1f ms (in this process, no program)\n", linkMs);
    std::printf("  ratio to the bare steps  %.3f (aim: at most 1.02)\n", loopMs / bareMs);
    if (linkMs > 0)
        std::printf("  ratio to the link        %.3f\n", loopMs / linkMs);
    return 0;
}
