// How roxu reads the names a person types: commands, directions, actions and postures in any
// case and by the panel's button names, what it offers for a name it does not know, and a
// routine from standard input.
#include "cli/Roxu.h"
#include "tests/support/AnsweringRobot.h"
#include "tests/support/RoxuInProcess.h"
#include "tests/support/ScratchFile.h"
#include "tests/support/TextLines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

using testing_support::Lines;
using testing_support::RoxuWorld;
using testing_support::RunRoxuInProcess;

namespace {

// Each test runs roxu in process and compares the exact texts a scripted robot received, or the
// messages and the listing printed, with a fixed expectation. The robot is set up before the run
// and answers the model question with 7, so a command that is accepted goes on to the robot.
// Accepted commands are compared after the model question is taken out. Refused ones are compared
// with the raw list, so they must not have sent even that question.
constexpr const char* ADDRESS = "127.0.54.1";
constexpr const char* MODEL_QUERY = "PRINT:%d:RoxuType";
using Robot = testing_support::AnsweringRobot;
const std::map<std::string, std::string> MODEL_7 = {{"RoxuType", "7"}};

// Drops the model question wherever it stands in the list, so the tests that use this do not check
// how often or when it is asked. The order of the other texts is kept.
std::vector<std::string> AfterModelCheck(const Robot& robot) {
    std::vector<std::string> sent = robot.Sent();
    std::erase(sent, MODEL_QUERY);
    return sent;
}

} // namespace

TEST(RoxuNames, AnyCaseAndThePanelsButtonNamesSendWhatTheCatalogueSpells) {
    const struct {
        std::vector<std::string> words;
        // The exact texts in order. For a look the two numbers are sideways, positive to the left,
        // and then up: UL gives 60:45, dwn gives 0:-45 and dr gives -60:-45. An action goes out
        // with its posture ending in lower case, however it was typed.
        std::vector<std::string> sent;
    } cases[] = {
        {{"send", "Fwd", "FL", "STOP"},
         {"PLAY:ACTION:WALK:0:10000", "PLAY:ACTION:WALK:45:10000", "PLAY:ACTION:STOP_WALK"}},
        {{"send", "look", "center", "LOOK", "Cent"},
         {"PLAY:ACTION:MOVE.HEAD.FAST:0:0", "PLAY:ACTION:MOVE.HEAD.FAST:0:0"}},
        {{"send", "look", "UL", "look", "dwn", "look", "dr"},
         {"PLAY:ACTION:MOVE.HEAD.FAST:60:45", "PLAY:ACTION:MOVE.HEAD.FAST:0:-45",
          "PLAY:ACTION:MOVE.HEAD.FAST:-60:-45"}},
        {{"play", "l_phuman.m_greet.s_hi.STAND", "--from", "stand"},
         {"PLAY ACTION L_PHUMAN.M_GREET.S_HI.stand"}},
    };
    for (const auto& c : cases) {
        // A new robot for each case, so that its list holds the texts of this run alone.
        Robot robot(MODEL_7);
        std::vector<std::string> args = {"-a", ADDRESS};
        args.insert(args.end(), c.words.begin(), c.words.end());
        const auto r = RunRoxuInProcess(args);
        EXPECT_EQ(r.code, 0) << c.words[1] << ": " << r.err;
        EXPECT_EQ(AfterModelCheck(robot), c.sent) << c.words[1];
    }
}

TEST(RoxuNames, ANameNotKnownGetsTheNamesMeantAndNothingIsSent) {
    const struct {
        std::vector<std::string> args;
        std::vector<std::string> said; // each in the messages
        std::size_t greetings;         // how many GREET actions are offered
    } cases[] = {
        // Every action that holds the word, whatever the edits.
        {{"play", "greet"}, {"names with greet:"}, 21},
        {{"play", "greet", "--from", "SIT"}, {"names with greet from SIT:"}, 7},
        // None holds it: the closest by edits, as before.
        {{"play", "L_EDSP.M_JOY.S_MOUTHSTP"},
         {"the closest names:", "L_EDSP.M_JOY.S_MOUTHSTOP"},
         0},
        {{"actions", "sitx"}, {"sitx: no such posture; the closest: SIT, "}, 0},
        {{"run", "--from", "Stnd", "x.txt"}, {"Stnd: no such posture; the closest: STAND"}, 0},
        {{"stauts"}, {"stauts: no such command; did you mean status?"}, 0},
        {{"sned", "fwd"}, {"did you mean send?"}, 0},
        // Too far off for a guess: every command.
        {{"fly"}, {"fly: no such command; one of status, "}, 0},
        {{"send", "Fwd", "jump"}, {"jump: no such command"}, 0},
        {{"send", "look", "sideways"}, {"sideways: no such direction"}, 0},
    };
    for (const auto& c : cases) {
        Robot robot(MODEL_7);
        std::vector<std::string> args = {"-a", ADDRESS};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const auto r = RunRoxuInProcess(args);
        EXPECT_EQ(r.code, 2) << c.args[0] << ": " << r.err;
        EXPECT_EQ(r.out, "");
        for (const std::string& said : c.said)
            EXPECT_NE(r.err.find(said), std::string::npos) << said << " not in: " << r.err;
        const std::vector<std::string> lines = Lines(r.err);
        // Counts message lines, which gives the number of names because each is offered on a line
        // of its own. Narrowing to SIT cuts the 21 names to 7, and the rows with 0 must not offer
        // any greeting.
        EXPECT_EQ(static_cast<std::size_t>(std::count_if(lines.begin(), lines.end(),
                                                         [](const std::string& l) {
                                                             return l.find(".M_GREET.") !=
                                                                    std::string::npos;
                                                         })),
                  c.greetings)
            << r.err;
        // The raw list, model question included: the name is refused before the robot is asked
        // anything.
        EXPECT_TRUE(robot.Sent().empty()) << c.args[0];
    }
}

TEST(RoxuNames, ARoutineFromStandardInputPlaysOrHasEveryErrorListed) {
    Robot robot(MODEL_7);
    RoxuWorld world;
    world.input = "send stand\nlook center\nplay L_PHUMAN.M_GREET.S_HI.STAND\n";
    auto r = RunRoxuInProcess({"-a", ADDRESS, "run", "-"}, world);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(AfterModelCheck(robot),
              (std::vector<std::string>{"PLAY:ACTION:STAND", "PLAY:ACTION:MOVE.HEAD.FAST:0:0",
                                        "PLAY ACTION L_PHUMAN.M_GREET.S_HI.stand"}));

    // Thirteen mistakes: each with its line, and nothing sent.
    std::string text;
    // Even i writes a bad send and odd i a bad sleep, so both the first line (i = 0) and the
    // thirteenth (i = 12) are "send jump".
    for (int i = 0; i < 13; ++i)
        text += i % 2 ? "sleep soon\n" : "send jump\n";
    // The first robot already holds the texts of the good routine, so an empty list has to be
    // checked on a new one.
    Robot untouched(MODEL_7);
    world.input = text;
    r = RunRoxuInProcess({"-a", ADDRESS, "run", "-"}, world);
    EXPECT_EQ(r.code, 2);
    const std::vector<std::string> lines = Lines(r.err);
    // Checking goes on past the first mistake and adds no summary line: one message for each bad
    // line. It is an ASSERT because front() and back() below need a filled list.
    ASSERT_EQ(lines.size(), 13u) << r.err;
    EXPECT_EQ(lines.front().rfind("roxu: (standard input):1: jump: no such command", 0), 0u)
        << lines.front();
    EXPECT_EQ(lines.back().rfind("roxu: (standard input):13: ", 0), 0u) << lines.back();
    EXPECT_TRUE(untouched.Sent().empty());

    world.input.reset(); // standard input cannot be read
    r = RunRoxuInProcess({"-a", ADDRESS, "run", "-"}, world);
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.err, "roxu: (standard input): cannot be read\n");
}

TEST(RoxuNames, EachActionIsListedOnceWithEveryPostureItMayEndIn) {
    const auto r = RunRoxuInProcess({"actions"});
    EXPECT_EQ(r.code, 0);
    std::vector<std::string> lines = Lines(r.out);
    // The catalogue has this one twice from SIT, to SITH1 and to SITH2.
    EXPECT_NE(
        std::find(lines.begin(), lines.end(), "SIT L_CONTACT.M_FRONT.S_HOLD.sit -> SITH1 or SITH2"),
        lines.end());
    // Taken before the duplicates go, since erase shortens the list. The sort has to come first
    // because std::unique drops only neighbours that are equal.
    const std::size_t listed = lines.size();
    std::sort(lines.begin(), lines.end());
    lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
    EXPECT_EQ(lines.size(), listed) << "a line twice";
    // Every name the catalogue has, from its start posture.
    EXPECT_EQ(listed, 620u);
}
