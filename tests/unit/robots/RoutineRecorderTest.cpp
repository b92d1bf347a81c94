// A session recorded on a virtual clock (roxu drive --record): the steps and the measured gaps
// as roxu run reads them, the file whole at every moment, and an existing file kept unless
// forced.
#include "robots/RoutineRecorder.h"
#include "cli/Roxu.h"
#include "link/Commands.h"
#include "link/RobotLink.h"
#include "robots/RobotSession.h"
#include "robots/Routine.h"
#include "tests/support/AnsweringRobot.h"
#include "tests/support/FakeSessionLink.h"
#include "tests/support/ScratchFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

using testing_support::ScratchFile;

namespace {

constexpr const char* PLAYED = "PLAY ACTION L_REQ.M_PLYME.S_GIVETOUCH.stand";
constexpr std::time_t AT = 1797552000; // 2026-12-18 00:00:00 UTC
constexpr const char* HEADING = "recorded by roxu drive";

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

SessionCommand Named(const char* name) {
    const NamedCommand* command = FindNamedCommand(name);
    EXPECT_TRUE(command) << name;
    return command ? CommandOf(*command) : WalkingStop();
}

// A path in the temporary folder where nothing is yet.
struct FreshPath {
    ScratchFile holder{""};
    std::string path = holder.Path() + ".routine";
    ~FreshPath() {
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
    }
};

// The steps after the comment line.
std::vector<std::string> Steps(const std::string& path) {
    std::vector<std::string> steps;
    std::istringstream in(ReadFile(path));
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("#", 0) != 0)
            steps.push_back(line);
    }
    return steps;
}

// A session that records to a fresh file, on a fake link's virtual clock.
struct Recording {
    explicit Recording(bool reconnect, const std::string& path = "")
        : session(link, link.Clock(), reconnect) {
        std::string error;
        EXPECT_TRUE(
            recorder.Open(path.empty() ? file.path : path, false, AT, HEADING, "127.0.0.1", error))
            << error;
        session.OnSent([this](const SessionCommand& c, std::uint64_t start, std::uint64_t end) {
            recorder.Sent(c, start, end);
        });
    }
    // As drive leaves: the session's stop, then the recording finished.
    void Leave() {
        session.Leave();
        recorder.Finish(session.Walking());
    }
    FreshPath file;
    FakeSessionLink link;
    RoutineRecorder recorder;
    RobotSession session;
};

} // namespace

TEST(RoutineRecorder, StepsWithTheGapsBetweenCommands) {
    FreshPath file;
    RoutineRecorder recorder;
    std::string error;
    ASSERT_TRUE(recorder.Open(file.path, false, AT, HEADING, "127.0.0.1", error)) << error;
    EXPECT_EQ(ReadFile(file.path),
              "# recorded by roxu drive on 2026-12-18 00:00:00 UTC from 127.0.0.1\n");
    // Each command: when it started and ended; the gap runs from one's end to the next start.
    const struct {
        const char* name;
        std::uint64_t startMs, endMs;
    } sent[] = {
        {"stand", 5000, 5100},        // the first: no sleep before it
        {"fwd", 6334, 6434},          // 1234 ms: 1230
        {"look up-left", 6439, 6539}, // 5 ms: left out
        {"left", 6554, 6654},         // 15 ms: 20
        {"stop", 6663, 6763},         // 9 ms: left out
        {"stand", 6773, 6873},        // exactly 10 ms
    };
    for (const auto& s : sent)
        recorder.Sent(Named(s.name), s.startMs, s.endMs);
    const SessionCommand play = PlayCommandOf("L_REQ.M_PLYME.S_GIVETOUCH.stand");
    // Over an hour: more than one sleep step holds.
    recorder.Sent(play, 6873 + ROUTINE_MAX_MS + 2000, 6873 + ROUTINE_MAX_MS + 2100);
    const std::vector<std::string> expected = {
        "send stand", "sleep 1230",
        "send fwd",   "look up-left",
        "sleep 20",   "send left",
        "send stop",  "sleep 10",
        "send stand", "sleep " + std::to_string(ROUTINE_MAX_MS),
        "sleep 2000", "play L_REQ.M_PLYME.S_GIVETOUCH.stand",
    };
    // On disk before the recording ends.
    EXPECT_EQ(Steps(file.path), expected);
    recorder.Finish(false);
    EXPECT_EQ(Steps(file.path), expected); // not walking: no stop added

    // roxu run takes the file and sends what was sent, in order.
    std::vector<RoutineStep> steps;
    ASSERT_TRUE(ReadRoutine(file.path, -1, steps, error)) << error;
    std::vector<std::string> commands;
    for (const RoutineStep& step : steps)
        commands.insert(commands.end(), step.commands.begin(), step.commands.end());
    EXPECT_EQ(commands, (std::vector<std::string>{CMD_STAND, CMD_WALK_FORWARD,
                                                  "PLAY:ACTION:MOVE.HEAD.FAST:60:45", CMD_TURN_LEFT,
                                                  CMD_STOP_WALK, CMD_STAND, PLAYED}));
}

// The routine ends with the walking stop when the session says the robot was left walking (a
// link that ended before the stop could go out); a stop that went out is not written twice.
TEST(RoutineRecorder, EndsWithTheStopOfAWalkLeftGoing) {
    const struct {
        std::vector<const char*> sent;
        bool stopAdded;
    } cases[] = {
        {{"fwd"}, true},          {{"fwd", "sit"}, true},
        {{"fwd", "stop"}, false}, {{"left", "stop", "bwd"}, true},
        {{"sit"}, false},
    };
    for (const auto& c : cases) {
        Recording r(false);
        for (const char* name : c.sent)
            r.session.Send(Named(name));
        r.link.up = false; // the link ends: leaving cannot send the stop
        r.session.PollStep();
        r.Leave();
        const std::vector<std::string> steps = Steps(r.file.path);
        EXPECT_EQ(steps.size(), c.sent.size() + (c.stopAdded ? 1 : 0)) << c.sent.back();
        EXPECT_EQ(steps.back() == "send stop", c.stopAdded || c.sent.back() == std::string("stop"));
    }
}

TEST(RoutineRecorder, AnExistingFileIsKeptUnlessForced) {
    ScratchFile existing("keep me\n");
    RoutineRecorder recorder;
    std::string error;
    EXPECT_FALSE(recorder.Open(existing.Path(), false, AT, HEADING, "127.0.0.1", error));
    EXPECT_EQ(error, existing.Path() + ": exists already; --force writes over it");
    EXPECT_EQ(ReadFile(existing.Path()), "keep me\n");
    EXPECT_FALSE(recorder.IsOpen());
    ASSERT_TRUE(recorder.Open(existing.Path(), true, AT, HEADING, "127.0.0.1", error));
    recorder.Finish(false);
    EXPECT_EQ(ReadFile(existing.Path()).rfind("# recorded by roxu drive", 0), 0u);

    EXPECT_FALSE(
        recorder.Open("/nonexistent-folder/x.routine", false, AT, HEADING, "127.0.0.1", error));
    EXPECT_NE(error.find("cannot be written: "), std::string::npos) << error;
}

// In a session: only commands that went out are recorded, at the times they went out.
TEST(RoutineRecorder, RecordsWhatTheSessionSent) {
    Recording r(false);
    FakeSessionLink& link = r.link;
    RoutineRecorder& recorder = r.recorder;
    RobotSession& session = r.session;
    const FreshPath& file = r.file;
    session.Send(Named("fwd"));
    link.now += 500;
    session.Send(Named("look down"));
    link.up = false;
    session.Send(Named("sit")); // fails: not recorded
    r.Leave();
    EXPECT_EQ(Steps(file.path),
              (std::vector<std::string>{"send fwd", "sleep 500", "look down", "send stop"}));
    EXPECT_FALSE(recorder.IsOpen());
}

// Recorded on one virtual clock and played by roxu run's player on another: every command
// starts as long after the one before as it did while driving, give or take the rounding.
TEST(RoutineRecorder, RoxuRunKeepsTheRecordedGaps) {
    FreshPath file;
    FakeSessionLink link;
    {
        Recording r(true, file.path);
        RobotSession& session = r.session;
        const struct {
            std::uint64_t atMs;
            const char* name;
        } keys[] = {{1000, "stand"}, {1523, "fwd"}, {1627, "look up"}, {2372, "stop"},
                    {2481, "sit"},   {2586, "lie"}, {9999, "bwd"}};
        for (const auto& k : keys) {
            r.link.now = std::max(r.link.now, k.atMs);
            session.Send(Named(k.name));
        }
        r.Leave();
        link = r.link;
    }
    // roxu run plays the file to a scripted robot.
    testing_support::AnsweringRobot robot(
        std::map<std::string, std::string>{{MODEL_VARIABLE, "7"}});
    struct : ResultSink {
        bool Write(const std::string&) override { return true; }
    } out;
    std::ostringstream err;
    RoxuSurroundings around;
    around.environment = [](const char*) { return std::optional<std::string>(); };
    around.rememberedAddress = [] { return std::optional<std::string>(); };
    around.catchInterrupt = [] {};
    around.interrupted = [] { return false; };
    ASSERT_EQ(RunRoxu({"-a", "127.0.57.90", "run", file.path}, out, err, around), ROXU_EXIT_DONE)
        << err.str();
    std::vector<std::uint64_t> played;
    for (const auto& sent : robot.api.Sent()) {
        if (sent.bytes.rfind("PRINT:", 0) != 0)
            played.push_back(sent.atMs);
    }
    ASSERT_EQ(played.size(), link.sent.size()); // the leaving stop included
    for (std::size_t i = 1; i < link.sent.size(); ++i) {
        const auto driven = static_cast<long>(link.sent[i].atMs - link.sent[i - 1].atMs);
        const auto again = static_cast<long>(played[i] - played[i - 1]);
        EXPECT_LE(std::labs(again - driven), 10) << "gap " << i;
    }
}
