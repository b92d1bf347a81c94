// Where an action plays from and where it leaves the robot, read one way by roxu play --from and
// by roxu run: one table for both, run against a scripted robot and as a routine's plan.
#include "tests/support/AnsweringRobot.h"
#include "tests/support/RoxuInProcess.h"
#include "tests/support/ScratchFile.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using testing_support::RunRoxuInProcess;

namespace {

constexpr const char* ADDRESS = "127.0.58.20";

struct Case {
    const char* action;
    const char* from;
    const char* after; // nullptr: refused before anything is sent
    const char* why = "";
};

const Case CASES[] = {
    // An action of ANY plays from every posture, and the robot stays where it was.
    {"L_EDSP.M_JOY.S_MOUTHSTOP", "SITH1", "SITH1"}, // a posture with no actions of its own
    {"E_LEDSP.M_ORIGIN.S_NORMAL1", "STAND", "STAND"},
    {"L_EDSP.M_JOY.S_MOUTHSTOP", "ANY", "ANY"},
    // Any other action plays from its own start posture only, and ends in its end posture.
    {"L_CHGPOS.M_SIT.S_QUICK.stand", "STANDI2", "SIT"},
    {"E_MOVEPOS.M_STANDARD.S_TENHUT.stand", "STAND", "STAND"},
    {"L_CONTACT.M_FRONT.S_HOLD.sit", "SIT", "SITH1 or SITH2"}, // listed twice, two ends
    {"L_CHGPOS.M_SIT.S_QUICK.stand", "SIT", nullptr,
     "L_CHGPOS.M_SIT.S_QUICK.stand starts from STANDI2, not from SIT"},
    {"L_CONTACT.M_FRONT.S_HOLD.sit", "ANY", nullptr,
     "L_CONTACT.M_FRONT.S_HOLD.sit starts from SIT, not from ANY"},
};

} // namespace

TEST(PlayFromPosture, PlayFromAndRunReadTheCatalogueAlike) {
    const std::vector<std::string> modelCheck = {"PRINT:%d:RoxuType"};
    for (const Case& c : CASES) {
        const std::string name = std::string(c.action) + " from " + c.from;

        testing_support::AnsweringRobot robot(
            std::map<std::string, std::string>{{"RoxuType", "7"}});
        const auto played = RunRoxuInProcess({"-a", ADDRESS, "play", c.action, "--from", c.from});
        if (c.after) {
            EXPECT_EQ(played.code, 0) << name << played.err;
            EXPECT_EQ(played.out, std::string(c.after) + "\n") << name;
            EXPECT_EQ(robot.Sent(), (std::vector<std::string>{
                                        modelCheck[0], std::string("PLAY ACTION ") + c.action}))
                << name;
        } else {
            EXPECT_EQ(played.code, 2) << name;
            EXPECT_NE(played.err.find(c.why), std::string::npos) << name << played.err;
            EXPECT_TRUE(robot.Sent().empty()) << name;
        }

        const testing_support::ScratchFile routine("play " + std::string(c.action) + "\n");
        const auto planned =
            RunRoxuInProcess({"run", routine.Path(), "--dry-run", "--from", c.from});
        if (c.after) {
            EXPECT_EQ(planned.code, 0) << name << planned.err;
            EXPECT_EQ(planned.out, "step 1, line 1: play " + std::string(c.action) + ": " + c.from +
                                       " -> " + c.after +
                                       "\nin all: 1 command, at least 100 ms (the sleeps, and "
                                       "100 ms after each command)\n")
                << name;
        } else {
            EXPECT_EQ(planned.code, 2) << name;
            EXPECT_NE(planned.err.find(routine.Path() + ":1: " + c.why), std::string::npos)
                << name << planned.err;
        }
    }
}
