// The real roxu program against roxu-sim on loopback: what the robot received, what roxu
// printed, on which stream, and how it ended.
#include "tests/e2e/ProgramRun.h"
#include "tests/support/FullListener.h"
#include "tests/support/LoopbackPeer.h"
#include "tests/support/ScratchFile.h"
#include "tests/support/SimRobot.h"
#include "tests/support/TextLines.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <ifaddrs.h>
#include <memory>
#include <mutex>
#include <net/if.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using testing_support::Lines;
using testing_support::ProgramRun;
using testing_support::ReadFile;
using testing_support::ROXU;
using testing_support::RUN_LIMIT;

namespace {

// The questions of one status run in the order they are sent: the model check first, then the six
// of a sample.
const std::vector<std::string> STATUS_QUERIES = {
    "PRINT:%d:RoxuType", "PRINT:%d:Batt_Rest", "PRINT:%d:Wait",          "PRINT:%d:Pink_Ball",
    "PRINT:%d:ROXUNE",   "PRINT:%d:Distance",  "PRINT:%d:Distance_Cliff"};

// from may equal the size, which gives an empty list, but must not exceed it.
std::vector<std::string> Tail(const std::vector<std::string>& all, std::size_t from) {
    return std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(from), all.end());
}

} // namespace

// The simulator stays up across the cases while each case is a new roxu process with a connection
// of its own, so the checks work on the part of the log added since the case began.
TEST(RoxuProcess, EachCommandReachesTheRobotAndPrintsItsResult) {
    SimRobot sim("127.0.51.1");
    ASSERT_TRUE(sim.Listening());
    const std::string a = "127.0.51.1";
    // The send case shows that several words in one call become one command each, in order. The
    // status case has no -a and so takes its address from the environment.
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> received; // after the model check
        const char* printed;               // a line of stdout, or "" for none
    } cases[] = {
        {{"-a", a, "send", "fwd", "look", "down-right", "stop", "sit"},
         {"PLAY:ACTION:WALK:0:10000", "PLAY:ACTION:MOVE.HEAD.FAST:-60:-45", "PLAY:ACTION:STOP_WALK",
          "PLAY:ACTION:SIT"},
         ""},
        {{"-a", a, "play", "L_CHGPOS.M_LIE.S_QUICK.standi3", "--from", "STANDI3"},
         {"PLAY ACTION L_CHGPOS.M_LIE.S_QUICK.standi3"},
         "SLEEP"},
        {{"-a", a, "query", "Batt_Rest"}, {"PRINT:%d:Batt_Rest"}, "87"},
        {{"-a", a, "query", "Anything_Else"}, {"PRINT:%d:Anything_Else"}, "0"},
        {{"-a", a, "raw", "SET:LED:ON"}, {"SET:LED:ON"}, ""},
        {{"status"}, Tail(STATUS_QUERIES, 1), "battery=87% busy=no"},
    };
    for (const Case& c : cases) {
        // Marks where this case starts in the log. The first case adds the model question and four
        // commands, so the second starts at 5.
        const std::size_t before = sim.Commands().size();
        ProgramRun run(c.args, {"ROXU_ADDRESS=" + a});
        EXPECT_EQ(run.Wait(), 0) << c.args.back() << run.Err();
        EXPECT_EQ(run.Err(), "");
        // roxu may have ended before the simulator has logged its last command, so this waits for
        // the full number. It also guarantees that the index before exists below.
        ASSERT_TRUE(sim.WaitForCommands(before + 1 + c.received.size()));
        const auto commands = sim.Commands();
        EXPECT_EQ(commands[before], "PRINT:%d:RoxuType");
        // Compares through to the end of the log, so a command too many fails as well as a missing
        // one.
        EXPECT_EQ(Tail(commands, before + 1), c.received);
        // A result must be a single line that starts with the expected text. The status line goes
        // on with more values, which are not compared.
        if (*c.printed) {
            ASSERT_EQ(Lines(run.Out()).size(), 1u) << run.Out();
            EXPECT_EQ(run.Out().rfind(c.printed, 0), 0u) << run.Out();
        } else {
            EXPECT_EQ(run.Out(), "");
        }
    }
    // Each run closed its connection.
    EXPECT_EQ(sim.Stop(), 0);
    const std::string log = sim.Log();
    int closed = 0;
    for (const std::string& line : Lines(log))
        closed += line == "# closed by peer";
    EXPECT_EQ(closed, static_cast<int>(std::size(cases)));
}

TEST(RoxuProcess, EveryJsonOutputReadsBack) {
    SimRobot sim("127.0.51.2");
    ASSERT_TRUE(sim.Listening());
    for (const auto& args :
         std::vector<std::vector<std::string>>{{"-a", "127.0.51.2", "status", "--json"},
                                               {"actions", "STAND", "--json"},
                                               {"actions", "--json"},
                                               {"postures", "--json"}}) {
        ProgramRun run(args);
        EXPECT_EQ(run.Wait(), 0) << run.Err();
        // The parser takes the whole output as one document and throws on anything else, so a
        // stray line of text before or after the JSON fails the test.
        const auto json = nlohmann::json::parse(run.Out());
        EXPECT_TRUE(json.is_object() || json.is_array());
        EXPECT_EQ(run.Err(), "");
    }
}

// Every way a robot can fail to open, side by side: the longest takes the connect's 21 s.
TEST(RoxuProcess, EachWayOfNoRobotHasItsOwnReasonAndStatusOne) {
    // Four of the failures need a listener; for refusal there is none at 127.0.53.4.
    SimRobot model3("127.0.53.3", {"--model", "3"});
    SimRobot silent("127.0.53.5", {"--silent"});
    SimRobot taken("127.0.53.7");
    // Its queue of waiting connections is already full, so a connection attempt is left without an
    // answer instead of being refused.
    testing_support::FullListener full("127.0.53.8", 21002);
    ASSERT_TRUE(model3.Listening() && silent.Listening() && taken.Listening() && full.Full());
    // The robot serves one connection at a time: another program holds this one.
    const int holder = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(21002);
    inet_pton(AF_INET, "127.0.53.7", &to.sin_addr);
    ASSERT_EQ(connect(holder, reinterpret_cast<const sockaddr*>(&to), sizeof to), 0);
    // A successful connect may only mean that the connection is queued. The log line shows that
    // the simulator serves it, so roxu's own connection has to wait behind it. The loop allows 100
    // times 50 ms, or five seconds.
    for (int i = 0; i < 100 && taken.Log().find("# connected") == std::string::npos; ++i)
        std::this_thread::sleep_for(50ms);
    ASSERT_NE(taken.Log().find("# connected"), std::string::npos) << taken.Log();

    // A silent robot and one held by another program look alike from outside: the connection opens
    // and no answer comes. Both cases therefore expect the same text.
    const std::string unanswered = "connected, but no answer to the model question (another "
                                   "program may be using the robot)";
    struct Case {
        const char* address;
        std::string reason;
        std::vector<std::string> args;
    } cases[] = {
        {"127.0.53.4", "connection refused (is the robot on?)", {"send", "stand"}},
        {"127.0.53.3", "answered model 3, not a VMB-7", {"status", "--json"}},
        {"127.0.53.5", unanswered, {"status", "--json"}},
        {"127.0.53.7", unanswered, {"send", "stand"}},
        {"127.0.53.8", "no answer to the connection", {"status", "--json"}},
    };
    // Held by pointer so that a growing vector doesn't copy a run: the destructor of a copy would
    // kill the process and remove the folder that the original still uses.
    std::vector<std::unique_ptr<ProgramRun>> runs;
    for (const Case& c : cases) {
        std::vector<std::string> args = {"-a", c.address};
        args.insert(args.end(), c.args.begin(), c.args.end());
        runs.push_back(std::make_unique<ProgramRun>(args));
    }
    // Waiting starts after the last run has been started, so the test takes about as long as its
    // slowest case and not the sum of them.
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        ProgramRun& run = *runs[i];
        EXPECT_EQ(run.Wait(), 1) << c.address;
        // One line of the reason, nothing of progress: the messages are no terminal.
        EXPECT_EQ(run.Err(), std::string("roxu: ") + c.address + ": " + c.reason + "\n");
        // With --json the failure is also reported as an object on standard output, next to the
        // line on standard error and the status 1. Without it standard output stays empty.
        if (c.args.back() != "--json") {
            EXPECT_EQ(run.Out(), "") << c.address;
            continue;
        }
        const auto object = nlohmann::json::parse(run.Out());
        EXPECT_EQ(object["address"], c.address);
        EXPECT_EQ(object["answered"], false);
        EXPECT_EQ(object["reason"], c.reason);
    }
    // Taken: roxu's questions wait unread behind the other program's connection.
    EXPECT_EQ(taken.Commands(), std::vector<std::string>{});
    // Must follow the check above: closing this connection frees the simulator to serve the
    // waiting ones and read the questions left in them.
    close(holder);
    // After the wrong model is answered no status question follows.
    EXPECT_EQ(model3.Commands(), std::vector<std::string>{"PRINT:%d:RoxuType"});
    // Without an answer the model question is put five times on the way to giving up.
    EXPECT_EQ(silent.Commands(), std::vector<std::string>(5, "PRINT:%d:RoxuType"));
}

// The last four argument lists name the running simulator, so a connection made before the
// arguments were checked would show up in its log. Status 2 sets these apart from the 1 of a robot
// that can't be opened.
TEST(RoxuProcess, UsageErrorsTouchNoNetwork) {
    SimRobot sim("127.0.51.6");
    ASSERT_TRUE(sim.Listening());
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"-a", "256.1.1.1", "status"},
             {"-a", "1.2.3", "status"},
             {"-a", "robot_1", "status"},
             {"-a", "", "status"},
             {"-a", "127.0.51.6", "play", "NO_SUCH_ACTION"},
             {"-a", "127.0.51.6", "play", "L_CHGPOS.M_SIT.S_QUICK.stand", "--from", "SIT"},
             {"-a", "127.0.51.6", "query", std::string(55, 'N')},
             {"-a", "127.0.51.6", "raw", std::string(128, 'R')}}) {
        ProgramRun run(args);
        EXPECT_EQ(run.Wait(), 2) << args.back();
        EXPECT_EQ(run.Out(), "");
        EXPECT_NE(run.Err(), "");
    }
    EXPECT_EQ(sim.Stop(), 0);
    EXPECT_EQ(sim.Log().find("# connected"), std::string::npos) << sim.Log();
}

TEST(RoxuProcess, AHostNameStandsForItsAddressAndStderrSaysWhich) {
    // localhost, from the hosts file: no name server is asked.
    SimRobot sim("127.0.0.1");
    ASSERT_TRUE(sim.Listening());
    ProgramRun run({"-a", "localhost", "query", "Batt_Rest"});
    EXPECT_EQ(run.Wait(), 0) << run.Err();
    // The note about the address goes to standard error, so a script that captures standard output
    // gets just the 87.
    EXPECT_EQ(run.Err(), "roxu: localhost is 127.0.0.1\n");
    EXPECT_EQ(run.Out(), "87\n");
    EXPECT_EQ(sim.Stop(), 0);
    EXPECT_EQ(sim.Commands(),
              (std::vector<std::string>{"PRINT:%d:RoxuType", "PRINT:%d:Batt_Rest"}));
}

TEST(RoxuProcess, TheRememberedAddressIsThePanels) {
    SimRobot sim("127.0.51.7");
    ASSERT_TRUE(sim.Listening());
    ProgramRun run({"status"}, {}, "/bin/true"); // only for its profile folder
    // The folder and file that the panel's settings live in, below the profile of the first run.
    const fs::path folder = run.Profile() / "Halvorn Example";
    fs::create_directories(folder);
    // Edited by hand, with a comma after the address.
    std::ofstream(folder / "roxu-panel.conf") << "[Settings]\nIPADDR=127.0.51.7, the robot\n";
    // The stream above was a temporary, closed at the end of its statement, so the text is already
    // in the file when it is read here.
    const std::string before = ReadFile(folder / "roxu-panel.conf");

    // This setting replaces the profile the second run would have had with the first run's. The
    // first run must stay in scope, as its destructor removes the folder.
    ProgramRun roxu({"status"}, {"XDG_CONFIG_HOME=" + run.Profile().string()});
    EXPECT_EQ(roxu.Wait(), 0) << roxu.Err();
    EXPECT_EQ(roxu.Err(), "");
    EXPECT_TRUE(sim.WaitForCommands(STATUS_QUERIES.size()));
    EXPECT_EQ(sim.Commands(), STATUS_QUERIES);
    // roxu only reads the store.
    EXPECT_EQ(ReadFile(folder / "roxu-panel.conf"), before);
    // A single entry means that roxu left no lock or temporary file beside the settings.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
}

TEST(RoxuProcess, WatchEndsOnCtrlCWithTheLinkClosed) {
    SimRobot sim("127.0.51.8");
    ASSERT_TRUE(sim.Listening());
    ProgramRun run({"-a", "127.0.51.8", "status", "--watch", "0.2", "--json"});
    // Two lines prove that the watch has repeated before it is interrupted.
    ASSERT_TRUE(run.WaitForLines(2, 20s)) << run.Err();
    run.Signal(SIGINT);
    // Ctrl-C is the normal way to end a watch, so the status is 0, where an interrupted routine or
    // scan gives 130.
    EXPECT_EQ(run.Wait(10s), 0);
    EXPECT_EQ(run.Err(), "");
    // Every line is a JSON document of its own. A line cut off by the interrupt would make the
    // parser throw.
    for (const std::string& line : Lines(run.Out()))
        EXPECT_TRUE(nlohmann::json::parse(line).contains("battery")) << line;
    EXPECT_EQ(sim.Stop(), 0);
    EXPECT_NE(sim.Log().find("# closed by peer"), std::string::npos);
}

TEST(RoxuProcess, WatchOnceLostEndsWhenTheRobotResetsTheConnection) {
    // The model check and two samples, then a reset.
    SimRobot sim("127.0.51.9", {"--reset-after", "13"});
    ASSERT_TRUE(sim.Listening());
    ProgramRun run({"-a", "127.0.51.9", "status", "--watch", "0.2", "--once-lost"});
    EXPECT_EQ(run.Wait(), 3);
    const auto lines = Lines(run.Out());
    // Two samples with values and a third line in which each value is unknown. The loss is shown
    // in the output as well as by status 3.
    ASSERT_EQ(lines.size(), 3u) << run.Out();
    EXPECT_EQ(lines[0].find("unknown"), std::string::npos);
    EXPECT_EQ(lines[2], "battery=unknown busy=unknown ball=unknown bone=unknown "
                        "distance=unknown cliff=unknown");
    EXPECT_EQ(run.Err(), "roxu: the robot closed the connection\n");
}

// head leaves after its lines, and roxu's next write meets a closed pipe. With pipefail the
// pipeline reports roxu's failure too, so an end by SIGPIPE would show as 128 + 13 = 141 instead
// of 0.
TEST(RoxuProcess, OutputClosedEarlyEndsQuietly) {
    for (const std::string& command :
         {std::string(ROXU) + " actions ANY | head -1",
          std::string(ROXU) + " -a 127.0.51.10 status --watch 0.1 | head -2"}) {
        SimRobot sim("127.0.51.10");
        ASSERT_TRUE(sim.Listening());
        ProgramRun run({"-c", "set -o pipefail; " + command}, {}, "/bin/bash");
        EXPECT_EQ(run.Wait(), 0) << command << run.Err();
        EXPECT_EQ(run.Err(), "") << command;
        // The bounds cover both commands: head passes on at most one line in the first and at most
        // two in the second.
        EXPECT_GE(Lines(run.Out()).size(), 1u);
        EXPECT_LE(Lines(run.Out()).size(), 2u);
    }
}

TEST(RoxuProcess, ResultsThatCannotBeWrittenFail) {
    // Writes to /dev/full fail as on a full disk. The redirection is the shell's, so the error has
    // to be found by roxu itself and turned into status 3.
    ProgramRun run({"-c", std::string(ROXU) + " postures >/dev/full"}, {}, "/bin/bash");
    EXPECT_EQ(run.Wait(), 3);
    EXPECT_NE(run.Err().find("roxu: standard output: "), std::string::npos) << run.Err();
}

TEST(RoxuProcess, HelpAndVersionGoToStdout) {
    for (const auto& args : std::vector<std::vector<std::string>>{{"--help"},
                                                                  {"status", "--help"},
                                                                  {"send", "--help"},
                                                                  {"run", "--help"},
                                                                  {"--version"}}) {
        // No address is given and no simulator runs, so the texts must come without a robot.
        ProgramRun run(args);
        EXPECT_EQ(run.Wait(), 0);
        EXPECT_NE(run.Out(), "");
        EXPECT_EQ(run.Err(), "");
    }
}

// --- run: routines from a file -----------------------------------------------------------

TEST(RoxuProcess, RunPlaysARoutineOnTheSimulatorInOrder) {
    SimRobot sim("127.0.58.1");
    ASSERT_TRUE(sim.Listening());
    // Seven lines with one step each, so step and line numbers agree in the output.
    const testing_support::ScratchFile routine("send fwd\nsleep 300\nsend stop\nsend stand\n"
                                               "play L_REQ.M_PLYME.S_GIVETOUCH.stand\n"
                                               "wait idle 10000\nquery Batt_Rest\n");
    ProgramRun run({"-a", "127.0.58.1", "run", routine.Path()});
    EXPECT_EQ(run.Wait(), 0) << run.Err();
    EXPECT_EQ(run.Err(), "");
    const auto lines = Lines(run.Out());
    ASSERT_EQ(lines.size(), 7u) << run.Out();
    // The time that follows "idle after" differs from run to run, so just the start of the line is
    // compared.
    EXPECT_EQ(lines[5].rfind("step 6, line 6: wait idle 10000: idle after ", 0), 0u) << lines[5];
    EXPECT_EQ(lines[6], "step 7, line 7: query Batt_Rest: 87");

    EXPECT_EQ(sim.Stop(), 0);
    const auto commands = sim.Commands();
    // The model question and the routine's first four commands. The sleep between them sends
    // nothing and leaves no trace in the log.
    const std::vector<std::string> first = {"PRINT:%d:RoxuType", "PLAY:ACTION:WALK:0:10000",
                                            "PLAY:ACTION:STOP_WALK", "PLAY:ACTION:STAND",
                                            "PLAY ACTION L_REQ.M_PLYME.S_GIVETOUCH.stand"};
    // At least seven entries are needed: five at the start, one poll and the final query. The
    // ranges below rely on it.
    ASSERT_GT(commands.size(), first.size() + 1);
    EXPECT_EQ(std::vector<std::string>(commands.begin(), commands.begin() + 5), first);
    EXPECT_EQ(commands.back(), "PRINT:%d:Batt_Rest");
    // The simulator stays busy for a while after an action, so the wait asked more than once.
    const std::vector<std::string> polls(commands.begin() + 5, commands.end() - 1);
    EXPECT_GE(polls.size(), 2u);
    EXPECT_EQ(polls, std::vector<std::string>(polls.size(), "PRINT:%d:Wait"));
}

TEST(RoxuProcess, RunStopsAtAWaitForAWalkingRobotAndStopsTheWalk) {
    SimRobot sim("127.0.58.2");
    ASSERT_TRUE(sim.Listening());
    // The simulator counts as busy while it walks, so the wait runs out after 600 ms and the sit
    // after it must not be sent.
    const testing_support::ScratchFile routine("send fwd\nwait idle 600\nsend sit\n");
    ProgramRun run({"-a", "127.0.58.2", "run", routine.Path()});
    EXPECT_EQ(run.Wait(), 3);
    EXPECT_NE(run.Err().find(routine.Path() + ":2: wait idle 600: still busy after "),
              std::string::npos)
        << run.Err();
    EXPECT_EQ(sim.Stop(), 0);
    const auto commands = sim.Commands();
    ASSERT_GE(commands.size(), 4u);
    EXPECT_EQ(commands[1], "PLAY:ACTION:WALK:0:10000");
    // The routine holds no stop of its own: roxu adds it when it gives up, so the robot is not
    // left walking.
    EXPECT_EQ(commands.back(), "PLAY:ACTION:STOP_WALK");
    EXPECT_EQ(sim.CountCommands("PLAY:ACTION:SIT"), 0);
}

TEST(RoxuProcess, RunRefusesABadRoutineWithoutConnecting) {
    SimRobot sim("127.0.58.3");
    ASSERT_TRUE(sim.Listening());
    std::string million;
    for (int i = 0; i < 1000000; ++i)
        million += "send fwd\n";
    struct Case {
        std::string text;
        const char* where;
    } cases[] = {
        {million, ":10001: more than 10000 lines"},
        {"send stand\nplay L_CONTACT.M_FRONT.S_HOLD.sit\n",
         ":2: L_CONTACT.M_FRONT.S_HOLD.sit starts from SIT"},
        {std::string("send fwd\n\x7F"
                     "ELF\x01\0\0",
                     13),
         ":2: a control character"},
    };
    for (const Case& c : cases) {
        const testing_support::ScratchFile routine(c.text);
        ProgramRun run({"-a", "127.0.58.3", "run", routine.Path()});
        EXPECT_EQ(run.Wait(), 2);
        EXPECT_EQ(run.Out(), "");
        // The message starts with the path and the line number. Status 2 puts a bad routine on a
        // level with bad arguments.
        EXPECT_EQ(run.Err().rfind("roxu: " + routine.Path() + c.where, 0), 0u) << run.Err();
    }
    EXPECT_EQ(sim.Stop(), 0);
    EXPECT_EQ(sim.Log().find("# connected"), std::string::npos) << sim.Log();
}

TEST(RoxuProcess, RunEndsOnCtrlCWithTheWalkStoppedAndTheLinkClosed) {
    SimRobot sim("127.0.58.4");
    ASSERT_TRUE(sim.Listening());
    const testing_support::ScratchFile routine("send fwd\nsleep 20000\nsend sit\n");
    ProgramRun run({"-a", "127.0.58.4", "run", routine.Path()});
    // The first line is the walk's, so by then the command is out and roxu is at the sleep or
    // about to reach it.
    ASSERT_TRUE(run.WaitForLines(1, 20s)) << run.Err();
    run.Signal(SIGINT);
    // The limit of 10 s is shorter than the sleep of 20 s, so the test passes just when the signal
    // cuts the sleep short.
    EXPECT_EQ(run.Wait(10s), 130);
    EXPECT_EQ(Lines(run.Out()).back(), "step 2, line 2: sleep 20000: interrupted");
    EXPECT_EQ(run.Err(), "");
    EXPECT_EQ(sim.Stop(), 0);
    // The exact list shows that the stop was sent before the connection closed and that the sit
    // was skipped.
    EXPECT_EQ(sim.Commands(),
              (std::vector<std::string>{"PRINT:%d:RoxuType", "PLAY:ACTION:WALK:0:10000",
                                        "PLAY:ACTION:STOP_WALK"}));
    EXPECT_NE(sim.Log().find("# closed by peer"), std::string::npos);
}

TEST(RoxuProcess, CtrlCInsideAWhileLoopStopsTheWalkAndEndsWith130) {
    SimRobot sim("127.0.58.6");
    ASSERT_TRUE(sim.Listening());
    // The simulator's battery never runs down to nothing: only Ctrl-C ends the loop.
    const testing_support::ScratchFile routine(
        "send fwd\nwhile battery > 0\n  look left\n  sleep 200\nend\nsend sit\n");
    // The walk gives 3 lines, the round 3 + 3 + 2 + 1 for question, look, sleep and end, and the
    // second question 3: together 15.
    ProgramRun run({"-a", "127.0.58.6", "run", "--trace", routine.Path()});
    // The walk, a round of the loop (its question, its look, its sleep) and the question
    // again: three lines for each step but sleep's two and end's one.
    ASSERT_TRUE(run.WaitForLines(15, 20s)) << run.Out() << run.Err();
    run.Signal(SIGINT);
    EXPECT_EQ(run.Wait(10s), 130);
    EXPECT_EQ(run.Err(), "");
    const std::string last = Lines(run.Out()).back();
    // ": interrupted" has 13 characters. The signal may land in any step of the loop, so the rest
    // of the line is left open.
    EXPECT_EQ(last.substr(last.size() - 13), ": interrupted") << run.Out();
    EXPECT_NE(run.Out().find("trace: line 2: while battery > 0: Batt_Rest=87 -> true"),
              std::string::npos)
        << run.Out();
    EXPECT_EQ(sim.Stop(), 0);
    const auto commands = sim.Commands();
    ASSERT_GE(commands.size(), 6u);
    EXPECT_EQ(commands[1], "PLAY:ACTION:WALK:0:10000");
    EXPECT_EQ(commands.back(), "PLAY:ACTION:STOP_WALK");
    // The 15 lines waited for include the second question, so at least two must be in the log.
    EXPECT_GE(sim.CountCommands("PRINT:%d:Batt_Rest"), 2);
    EXPECT_EQ(sim.CountCommands("PLAY:ACTION:SIT"), 0);
    EXPECT_NE(sim.Log().find("# closed by peer"), std::string::npos);
}

// Three accounts of one routine are held against each other: the number of commands the dry run
// plans, the commands the trace reports as sent and those the simulator logged.
TEST(RoxuProcess, TheExampleDanceSendsTheSimulatorWhatItsPlanAndItsTraceSay) {
    SimRobot sim("127.0.58.5");
    ASSERT_TRUE(sim.Listening());
    const std::string dance = std::string(ROXU_EXAMPLE_ROUTINES) + "/dance.txt";
    // The dry run gets no address, as it plans without a robot.
    ProgramRun plan({"run", "--dry-run", dance});
    ASSERT_EQ(plan.Wait(), 0) << plan.Err();
    const std::string last = Lines(plan.Out()).back();
    ASSERT_EQ(last.rfind("in all: ", 0), 0u) << last;
    // "in all: " has 8 characters. stoul reads the number after it and stops at the first
    // character that is no digit.
    const std::size_t planned = std::stoul(last.substr(8));

    ProgramRun run({"-a", "127.0.58.5", "run", "--trace", dance});
    EXPECT_EQ(run.Wait(), 0) << run.Err();
    EXPECT_EQ(run.Err(), "");
    EXPECT_EQ(sim.Stop(), 0);
    // What the robot got but the questions, in order, is what the trace says went out.
    std::vector<std::string> received, traced;
    // Questions are left out because the plan's total and the trace's sent lines are about
    // commands to the robot.
    for (const std::string& command : sim.Commands()) {
        if (command.rfind("PRINT:", 0) != 0)
            received.push_back(command);
    }
    for (const std::string& line : Lines(run.Out())) {
        // " -> sent" has 8 characters, so sent + 8 equals the length just when the line ends with
        // it. Trace lines with another outcome, such as "-> true", are passed over.
        const std::size_t sent = line.rfind(" -> sent");
        if (line.rfind("trace: line ", 0) == 0 && sent != std::string::npos &&
            sent + 8 == line.size()) {
            const std::size_t command = line.rfind(": ", sent) + 2;
            traced.push_back(line.substr(command, sent - command));
        }
    }
    EXPECT_EQ(received, traced) << run.Out();
    EXPECT_EQ(received.size(), planned) << run.Out();
    EXPECT_NE(run.Out().find("say the dance is done: at "), std::string::npos) << run.Out();
}

// --- scan and remember: robots found on loopback networks --------------------------------

namespace {

// A listener that answers every connection with bytes that are no answer, and notes what it
// was sent; it serves until it is destroyed.
class GarbageListener {
public:
    // The thread is started in the body, when the members it uses have been constructed, whatever
    // their order below.
    explicit GarbageListener(const char* address) : m_peer(address, 21002) {
        m_thread = std::thread([this] {
            while (!m_stop) {
                // The short wait for a connection lets the loop look at m_stop again soon, so the
                // destructor isn't held up by an idle listener.
                if (!m_peer.Accept(50))
                    continue;
                // Sent before anything is read, so roxu meets the bytes in place of an answer to
                // its question.
                m_peer.Write("\x16\x03\x01 who is there?");
                const std::string got = m_peer.Read(64, 1500);
                {
                    // The lock covers just the append, so Received can be called from the test
                    // while the thread is serving.
                    std::lock_guard<std::mutex> lock(m_mutex);
                    m_received += got;
                }
                m_peer.Close();
            }
        });
    }
    // The flag comes first, or join would wait forever. The thread must have ended before the peer
    // and the mutex it uses are destroyed.
    ~GarbageListener() {
        m_stop = true;
        m_thread.join();
    }
    bool Listening() const { return m_peer.Listening(); }
    std::string Received() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_received;
    }

private:
    testing_support::LoopbackPeer m_peer;
    std::atomic<bool> m_stop{false};
    std::mutex m_mutex;
    std::string m_received;
    std::thread m_thread;
};

// Empty when the run has saved no settings.
std::string PanelSettings(const ProgramRun& run) {
    return ReadFile(run.Profile() / "Halvorn Example" / "roxu-panel.conf");
}

} // namespace

TEST(RoxuProcess, ScanFindsTheRobotsAndAsksNothingButTheModelAndTheBattery) {
    SimRobot a("127.0.42.5"), b("127.0.42.200"), model3("127.0.42.9", {"--model", "3"});
    SimRobot silent("127.0.42.31", {"--silent"});
    GarbageListener garbage("127.0.42.30");
    testing_support::FullListener full("127.0.42.32", 21002);
    ASSERT_TRUE(a.Listening() && b.Listening() && model3.Listening() && silent.Listening());
    ASSERT_TRUE(garbage.Listening() && full.Full());

    ProgramRun run({"scan", "127.0.42.0/24"});
    EXPECT_EQ(run.Wait(), 0) << run.Err();
    EXPECT_EQ(run.Out(), "127.0.42.5  ROXU VMB-7  battery 87%\n"
                         "127.0.42.9  other model 3\n"
                         "127.0.42.200  ROXU VMB-7  battery 87%\n");
    EXPECT_EQ(run.Err(), "");

    ProgramRun json({"scan", "127.0.42.0/24", "--json", "--timeout", "500"});
    EXPECT_EQ(json.Wait(), 0) << json.Err();
    const auto list = nlohmann::json::parse(json.Out());
    // The JSON list holds the same three entries in the same order. The robot of another model is
    // listed but marked as no VMB-7.
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0]["address"], "127.0.42.5");
    EXPECT_EQ(list[0]["battery"], 87);
    EXPECT_EQ(list[1]["model"], 3);
    EXPECT_FALSE(list[1]["vmb7"].get<bool>());
    EXPECT_EQ(list[2]["address"], "127.0.42.200");

    // Two scans: each robot heard the model question and the battery question twice, the
    // others the model question alone.
    const std::vector<std::string> robot = {"PRINT:%d:RoxuType", "PRINT:%d:Batt_Rest",
                                            "PRINT:%d:RoxuType", "PRINT:%d:Batt_Rest"};
    EXPECT_EQ(a.Commands(), robot);
    EXPECT_EQ(b.Commands(), robot);
    // An answer of another model ends the talk, so no battery question follows.
    EXPECT_EQ(model3.Commands(), std::vector<std::string>(2, "PRINT:%d:RoxuType"));
    EXPECT_EQ(silent.Commands(), std::vector<std::string>(2, "PRINT:%d:RoxuType"));
    const std::string heard = garbage.Received();
    EXPECT_FALSE(heard.empty());
    // The model question has 17 characters and goes out with a closing zero byte, 18 in all.
    // Cutting the bytes into pieces of 18 shows that nothing else was sent, and a shorter
    // remainder would fail too.
    for (std::size_t at = 0; at < heard.size(); at += 18)
        EXPECT_EQ(heard.substr(at, 18), std::string("PRINT:%d:RoxuType") + '\0') << heard;
    // Every connection was closed by roxu.
    for (SimRobot* sim : {&a, &b, &model3, &silent}) {
        EXPECT_EQ(sim->Stop(), 0);
        int connected = 0, closed = 0;
        for (const std::string& line : Lines(sim->Log())) {
            connected += line.rfind("# connected", 0) == 0;
            closed += line == "# closed by peer";
        }
        // Two scans make two connections to each simulator, so none was probed twice in one scan
        // or left open.
        EXPECT_EQ(connected, 2);
        EXPECT_EQ(closed, 2);
    }
}

TEST(RoxuProcess, ScanRemembersTheOneRobotFoundAndRememberChecksAsTheDialog) {
    SimRobot a("127.0.43.5"), b("127.0.43.200");
    ASSERT_TRUE(a.Listening() && b.Listening());

    ProgramRun one({"scan", "127.0.43.0/25", "--remember"});
    EXPECT_EQ(one.Wait(), 0) << one.Err();
    EXPECT_EQ(one.Out(), "127.0.43.5  ROXU VMB-7  battery 87%\n");
    EXPECT_EQ(PanelSettings(one), "[Settings]\nIPADDR=127.0.43.5\n");
    // The later runs share the first run's profile and see what it saved. That run must stay in
    // scope, since its folder goes with it.
    const std::string profile = "XDG_CONFIG_HOME=" + one.Profile().string();
    ProgramRun shown({"remember"}, {profile});
    EXPECT_EQ(shown.Wait(), 0);
    EXPECT_EQ(shown.Out(), "127.0.43.5\n");
    // The next scan marks it.
    ProgramRun marked({"scan", "127.0.43.0/24"}, {profile});
    EXPECT_EQ(marked.Wait(), 0);
    EXPECT_EQ(marked.Out(), "127.0.43.5  ROXU VMB-7  battery 87%  (remembered)\n"
                            "127.0.43.200  ROXU VMB-7  battery 87%\n");

    // Has a profile of its own, still empty. The whole /24 holds both robots, so nothing is chosen
    // and not even the settings folder is created, yet the scan itself counts as a success.
    ProgramRun two({"scan", "127.0.43.0/24", "--remember"});
    EXPECT_EQ(two.Wait(), 0);
    EXPECT_EQ(two.Err(), "roxu: 2 robots found; nothing remembered: pick one with roxu "
                         "remember ADDRESS\n");
    EXPECT_FALSE(fs::exists(two.Profile() / "Halvorn Example"));

    // 256 is one over the highest value of a byte. The message names which of the four numbers is
    // wrong.
    ProgramRun bad({"remember", "127.0.43.256"}, {profile});
    EXPECT_EQ(bad.Wait(), 2);
    EXPECT_EQ(bad.Err(), "roxu: 127.0.43.256: the fourth number: Please enter an integer "
                         "between 0 and 255.\n");
    ProgramRun set({"remember", "127.0.43.200"}, {profile});
    EXPECT_EQ(set.Wait(), 0);
    // The new address replaces the old one, and the file keeps a single entry.
    EXPECT_EQ(PanelSettings(one), "[Settings]\nIPADDR=127.0.43.200\n");

    // A fresh profile holds no address. Standard output stays empty and the status is 1, so a
    // script can tell this from an address.
    ProgramRun none({"remember"});
    EXPECT_EQ(none.Wait(), 1);
    EXPECT_EQ(none.Out(), "");
    EXPECT_NE(none.Err().find("no address is remembered"), std::string::npos);
}

TEST(RoxuProcess, ScanRefusesWhatItMustNotProbe) {
    SimRobot sim("127.0.44.1");
    ASSERT_TRUE(sim.Listening());
    // A /16 leaves 16 bits for the host, which is 65536 addresses: the most that --force allows,
    // but far over the 1024 allowed without it.
    ProgramRun large({"scan", "127.0.0.0/16"});
    EXPECT_EQ(large.Wait(), 2);
    EXPECT_EQ(large.Err(), "roxu: 65536 addresses: more than 1024 want --force (up to 65536)\n");
    // A range reserved for documentation, so no machine's own network should match it.
    ProgramRun outside({"scan", "192.0.2.0/24"});
    EXPECT_EQ(outside.Wait(), 2);
    EXPECT_NE(outside.Err().find("not a local network"), std::string::npos);
    EXPECT_EQ(sim.Stop(), 0);
    EXPECT_EQ(sim.Log().find("# connected"), std::string::npos) << sim.Log();

    // With loopback alone (as in the tests' own network namespace) there is nothing to scan.
    // Anywhere else this would probe a real network, so it is left out there.
    ifaddrs* interfaces = nullptr;
    ASSERT_EQ(getifaddrs(&interfaces), 0);
    bool others = false;
    // One interface without the loopback flag is enough to set others, whether or not it is up.
    for (const ifaddrs* i = interfaces; i; i = i->ifa_next)
        others |= !(i->ifa_flags & IFF_LOOPBACK);
    // Freed before the skip below, which returns from the test.
    freeifaddrs(interfaces);
    if (others)
        GTEST_SKIP() << "not in a network namespace with loopback alone";
    ProgramRun bare({"scan"});
    EXPECT_EQ(bare.Wait(), 2);
    EXPECT_NE(bare.Err().find("no network to scan"), std::string::npos) << bare.Err();
}

TEST(RoxuProcess, ScanStopsOnCtrlCWithEveryConnectionClosed) {
    SimRobot silent("127.0.44.31", {"--silent"});
    testing_support::FullListener full("127.0.44.32", 21002);
    ASSERT_TRUE(silent.Listening() && full.Full());
    // One address accepts and stays silent and the other doesn't complete the connection, so the
    // signal meets a scan with both kinds of waiting. The timeout of 30 s is longer than the 10 s
    // allowed below, so the scan can't pass by simply running out.
    ProgramRun run({"scan", "127.0.44.31", "127.0.44.32", "--timeout", "30000"});
    // The logged question shows that a connection is open before the signal is sent.
    ASSERT_TRUE(silent.WaitForCommands(1));
    run.Signal(SIGINT);
    EXPECT_EQ(run.Wait(10s), 130);
    EXPECT_EQ(run.Out(), "");
    EXPECT_EQ(run.Err(), "roxu: scan stopped; every connection is closed\n");
    EXPECT_EQ(silent.Stop(), 0);
    EXPECT_NE(silent.Log().find("# closed by peer"), std::string::npos) << silent.Log();
}
