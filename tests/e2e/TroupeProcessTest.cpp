// The real roxu program with three roxu-sims at once on loopback: the same steps in the same
// order in every robot's log, the wait for the busiest, how a run ends early, and status.
#include "tests/e2e/ProgramRun.h"
#include "tests/support/ScratchFile.h"
#include "tests/support/SimRobot.h"
#include "tests/support/TextLines.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <csignal>
#include <memory>
#include <string>
#include <vector>

using namespace std::chrono_literals;
using testing_support::Lines;
using testing_support::ProgramRun;
using testing_support::ScratchFile;

namespace {

constexpr const char* QUERY_PREFIX = "PRINT:%d:";
constexpr const char* NOTE_MARK = "#"; // the simulator's own notes
constexpr const char* STOP_WALK = "PLAY:ACTION:STOP_WALK";
// How long the simulator performs after a catalogue action.
constexpr double ACTION_BUSY_MS = 2000;

// Three simulators on addresses of their own, the first at 127.0.23.FIRST.
class Three {
public:
    explicit Three(int first, const std::vector<std::vector<std::string>>& switches = {}) {
        for (int i = 0; i < 3; ++i) {
            addresses.push_back("127.0.23." + std::to_string(first + i));
            std::vector<std::string> own = {"--timestamps"};
            if (static_cast<std::size_t>(i) < switches.size())
                own.insert(own.end(), switches[i].begin(), switches[i].end());
            sims.push_back(std::make_unique<SimRobot>(addresses.back(), own));
        }
    }
    bool Listening() const {
        for (const auto& sim : sims) {
            if (!sim->Listening())
                return false;
        }
        return true;
    }
    std::string List() const { return addresses[0] + "," + addresses[1] + "," + addresses[2]; }
    void StopAll() {
        for (const auto& sim : sims)
            EXPECT_EQ(sim->Stop(), 0);
    }
    std::vector<std::string> addresses;
    std::vector<std::unique_ptr<SimRobot>> sims;
};

struct Logged {
    double ms;
    std::string text;
};

// A simulator's commands with their times; queries left out unless asked for.
std::vector<Logged> Logged(const SimRobot& sim, bool queries = false) {
    std::vector<struct Logged> lines;
    for (const std::string& line : sim.Commands()) {
        const std::size_t blank = line.find(' ');
        const std::string text = line.substr(blank + 1);
        if (text.rfind(NOTE_MARK, 0) == 0 || (!queries && text.rfind(QUERY_PREFIX, 0) == 0))
            continue;
        lines.push_back({std::stod(line.substr(0, blank)), text});
    }
    return lines;
}

std::vector<std::string> Texts(const std::vector<struct Logged>& lines) {
    std::vector<std::string> texts;
    for (const auto& l : lines)
        texts.push_back(l.text);
    return texts;
}

int CountQueries(const SimRobot& sim, const std::string& variable) {
    const std::vector<std::string> texts = Texts(Logged(sim, true));
    return static_cast<int>(std::count(texts.begin(), texts.end(), QUERY_PREFIX + variable));
}

} // namespace

TEST(TroupeProcess, ARoutineReachesEveryRobotInOrderAndWaitsForTheBusiest) {
    Three robots(1);
    ASSERT_TRUE(robots.Listening());
    // The middle robot is still performing an action when the routine begins.
    ProgramRun first({"-a", robots.addresses[1], "play", "L_EDSP.M_JOY.S_MOUTHSTOP"});
    ASSERT_EQ(first.Wait(), 0) << first.Err();
    const ScratchFile routine("# a dance for three\nlook up\nwait idle 10000\nsend sit\n"
                              "query Batt_Rest\nsend stand\n");
    ProgramRun run({"-a", robots.List(), "run", routine.Path()});
    ASSERT_EQ(run.Wait(), 0) << run.Err();
    EXPECT_EQ(Lines(run.Out()).at(3), "step 4, line 5: query Batt_Rest: 127.0.23.1=87, "
                                      "127.0.23.2=87, 127.0.23.3=87");
    robots.StopAll();

    const std::vector<std::string> steps = {"PLAY:ACTION:MOVE.HEAD.FAST:0:45", "PLAY:ACTION:SIT",
                                            "PLAY:ACTION:STAND"};
    const auto busy = Logged(*robots.sims[1]);
    ASSERT_EQ(busy.size(), 4u);
    // The busy robot's last answer to the Wait question was its "idle"; the simulator's own
    // busy time counts whole milliseconds read a moment before it stamps the log, so the log's
    // stamps place the end of the action only to within that moment.
    double lastWaitQuestion = 0;
    for (const auto& line : Logged(*robots.sims[1], true))
        if (line.text == std::string(QUERY_PREFIX) + "Wait")
            lastWaitQuestion = line.ms;
    EXPECT_GE(lastWaitQuestion, busy[0].ms + ACTION_BUSY_MS / 2);
    for (const auto& sim : robots.sims) {
        auto logged = Logged(*sim);
        if (sim == robots.sims[1])
            logged.erase(logged.begin()); // the action played before the routine
        EXPECT_EQ(Texts(logged), steps);
        // The sit waited until the busiest robot was done, on every robot.
        EXPECT_GE(logged[1].ms, lastWaitQuestion) << sim->Address().bytes[3];
    }
    // The idle robots were not asked again once they had said so.
    EXPECT_GT(CountQueries(*robots.sims[1], "Wait"), CountQueries(*robots.sims[0], "Wait"));
}

TEST(TroupeProcess, ARobotThatResetsMidRunStopsAllWithTheWalkingStop) {
    // The model check and the walk are answered, then the connection is reset.
    Three robots(4, {{}, {"--reset-after", "2"}, {}});
    ASSERT_TRUE(robots.Listening());
    const ScratchFile routine("send fwd\nsleep 300\nsend sit\nsleep 300\nsend stand\n"
                              "sleep 300\nsend lie\n");
    ProgramRun run({"-a", robots.List(), "run", routine.Path()});
    EXPECT_EQ(run.Wait(), 3);
    EXPECT_NE(run.Err().find("the send failed on 127.0.23.5; the run stops here"),
              std::string::npos)
        << run.Err();
    robots.StopAll();
    for (const int i : {0, 2}) {
        const auto texts = Texts(Logged(*robots.sims[i]));
        ASSERT_GE(texts.size(), 3u);
        EXPECT_EQ(texts.front(), "PLAY:ACTION:WALK:0:10000");
        EXPECT_EQ(texts.back(), STOP_WALK) << robots.addresses[i];
        EXPECT_EQ(std::count(texts.begin(), texts.end(), "PLAY:ACTION:LIE"), 0);
    }
}

TEST(TroupeProcess, ARobotOfAnotherModelMeansNothingIsSentToAny) {
    Three robots(7, {{}, {}, {"--model", "3"}});
    ASSERT_TRUE(robots.Listening());
    const ScratchFile routine("send fwd\nsleep 200\nsend stop\n");
    ProgramRun run({"-a", robots.List(), "run", routine.Path()});
    EXPECT_EQ(run.Wait(), 1);
    EXPECT_NE(run.Err().find("127.0.23.9: answered model 3, not a VMB-7"), std::string::npos)
        << run.Err();
    EXPECT_EQ(run.Out(), "");
    robots.StopAll();
    for (const auto& sim : robots.sims)
        EXPECT_TRUE(Logged(*sim).empty()) << sim->Log();
}

TEST(TroupeProcess, StatusWithASilentRobotSaysSoOnItsLineAndTheOthersAnswer) {
    Three robots(10, {{}, {"--silent"}, {}});
    ASSERT_TRUE(robots.Listening());
    const ScratchFile troupe("# the front row\n127.0.23.10 rex\n127.0.23.11 bella  # quiet\n"
                             "\n127.0.23.12\n");
    ProgramRun run({"--troupe", troupe.Path(), "status"});
    EXPECT_EQ(run.Wait(), 3);
    const std::vector<std::string> lines = Lines(run.Out());
    ASSERT_EQ(lines.size(), 3u) << run.Out();
    EXPECT_EQ(lines[0].rfind("rex: battery=87% busy=no", 0), 0u) << lines[0];
    EXPECT_EQ(lines[1], "bella: not opened: connected, but no answer to the model question "
                        "(another program may be using the robot)");
    EXPECT_EQ(lines[2].rfind("127.0.23.12: battery=87% busy=no", 0), 0u) << lines[2];

    ProgramRun json({"-a", "127.0.23.10", "-a", "127.0.23.12", "status", "--json"});
    EXPECT_EQ(json.Wait(), 0) << json.Err();
    const auto list = nlohmann::json::parse(json.Out());
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[1]["address"], "127.0.23.12");
    EXPECT_EQ(list[1]["battery"], 87);
    robots.StopAll();
}

TEST(TroupeProcess, ARobotGivenTwiceIsRefusedWithoutConnecting) {
    Three robots(13);
    ASSERT_TRUE(robots.Listening());
    ProgramRun run({"-a", robots.List() + "," + robots.addresses[0], "send", "sit"});
    EXPECT_EQ(run.Wait(), 2);
    EXPECT_EQ(run.Err(), "roxu: 127.0.23.13: the same robot given twice\n");
    robots.StopAll();
    for (const auto& sim : robots.sims)
        EXPECT_EQ(sim->Log().find("# connected"), std::string::npos) << sim->Log();
}

TEST(TroupeProcess, CtrlCMidRunStopsEveryWalk) {
    Three robots(16);
    ASSERT_TRUE(robots.Listening());
    const ScratchFile routine("send fwd\nsleep 20000\nsend sit\n");
    ProgramRun run({"-a", robots.List(), "run", routine.Path()});
    ASSERT_TRUE(run.WaitForLines(1, 20s)) << run.Err();
    run.Signal(SIGINT);
    EXPECT_EQ(run.Wait(10s), 130);
    EXPECT_EQ(Lines(run.Out()).back(), "step 2, line 2: sleep 20000: interrupted");
    robots.StopAll();
    for (const auto& sim : robots.sims)
        EXPECT_EQ(Texts(Logged(*sim)),
                  (std::vector<std::string>{"PLAY:ACTION:WALK:0:10000", STOP_WALK}));
}
