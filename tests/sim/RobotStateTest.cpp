// The simulated robot's movements and sensor values, at chosen moments.
#include "sim/RobotState.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

using sim::RobotState;

namespace {

// Asks a simulated robot for its values at chosen times and compares them with the rules it should
// follow. Time is an argument in milliseconds, not a real clock, so hours pass in one call.
// Movements are seen only through Wait, which is 1 while the robot is busy and 0 when it is idle;
// the sensors follow the seed given to the constructor.
constexpr std::int64_t MINUTE = 60 * 1000;

// Only for names the state knows: the optional is read without a check.
int Wait(RobotState& s, std::int64_t t) {
    return *s.Value("Wait", t);
}

} // namespace

TEST(RobotState, BatteryDrainsOnePercentAMinuteDownToFive) {
    RobotState s(1);
    EXPECT_EQ(*s.Value("Batt_Rest", 0), 87);
    EXPECT_EQ(*s.Value("Batt_Rest", MINUTE - 1), 87);
    EXPECT_EQ(*s.Value("Batt_Rest", MINUTE), 86);
    // 87 less 82 whole minutes is 5, where the drain stops.
    EXPECT_EQ(*s.Value("Batt_Rest", 82 * MINUTE), 5);
    EXPECT_EQ(*s.Value("Batt_Rest", 1000 * MINUTE), 5);
}

TEST(RobotState, WalkingAndTurningLastUntilStopWalk) {
    for (const char* start : {"PLAY:ACTION:WALK:-135:10000", "PLAY:ACTION:TURN:-10000"}) {
        RobotState s(1);
        EXPECT_EQ(Wait(s, 0), 0);
        s.Command(start, 100);
        EXPECT_EQ(Wait(s, 100), 1) << start;
        // Still busy after ten minutes: the 10000 in the command is no time limit in milliseconds.
        EXPECT_EQ(Wait(s, 10 * MINUTE), 1) << start;
        s.Command("PLAY:ACTION:STOP_WALK", 10 * MINUTE);
        EXPECT_EQ(Wait(s, 10 * MINUTE), 0) << start;
    }
}

TEST(RobotState, MovementsKeepTheRobotBusyForTheirTime) {
    struct Case {
        const char* command;
        std::int64_t busyMs;
    } cases[] = {
        {"PLAY ACTION L_EDSP.M_JOY.S_MOUTHSTOP", 2000},
        {"PLAY:ACTION:STAND", 1500},
        {"PLAY:ACTION:SIT", 1500},
        {"PLAY:ACTION:LIE", 1500},
        {"PLAY:ACTION:MOVE.HEAD.FAST:-60:-45", 300},
    };
    for (const Case& c : cases) {
        RobotState s(1);
        s.Command(c.command, 1000);
        EXPECT_EQ(Wait(s, 1000), 1) << c.command;
        // The end is exclusive: a 1500 ms movement begun at 1000 is busy up to 2499 and idle at
        // 2500.
        EXPECT_EQ(Wait(s, 1000 + c.busyMs - 1), 1) << c.command;
        EXPECT_EQ(Wait(s, 1000 + c.busyMs), 0) << c.command;
    }
    // Commands that are not movements leave it idle; a later short move does not cut a
    // longer one short.
    RobotState s(1);
    // WALKING is here because a command that merely begins like WALK must not start a walk.
    for (const char* idle : {"RUN", "END", "PRINT", "PLAY:ACTION:WALKING", ""})
        s.Command(idle, 0);
    EXPECT_EQ(Wait(s, 0), 0);
    s.Command("PLAY ACTION X", 0);
    s.Command("PLAY:ACTION:MOVE.HEAD.FAST:0:0", 100);
    // The first movement runs until 2000 and the head move would end at 400; the later end counts.
    EXPECT_EQ(Wait(s, 1999), 1);
}

TEST(RobotState, SensorsStayPlausibleAndChangeOverTime) {
    RobotState s(1);
    std::set<int> pink, bone, distance, cliff;
    for (std::int64_t t = 0; t < 10 * MINUTE; t += 500) {
        int p = *s.Value("Pink_Ball", t), b = *s.Value("ROXUNE", t);
        int d = *s.Value("Distance", t), c = *s.Value("Distance_Cliff", t);
        ASSERT_TRUE(p == 0 || p == 1);
        ASSERT_TRUE(b == 0 || b == 1);
        ASSERT_GE(d, 150);
        ASSERT_LE(d, 1500);
        ASSERT_GE(c, 60);
        ASSERT_LE(c, 100);
        pink.insert(p), bone.insert(b), distance.insert(d), cliff.insert(c);
    }
    // Staying in range is not enough: over the 1200 samples both flags must take both values and
    // the distances must vary.
    EXPECT_EQ(pink.size(), 2u);
    EXPECT_EQ(bone.size(), 2u);
    EXPECT_GT(distance.size(), 100u);
    EXPECT_GT(cliff.size(), 10u);
}

TEST(RobotState, TheBallIsSeenFromTheQuestionAfterTheFirstFew) {
    // Whatever the time and whatever else is asked between: only questions about the ball
    // count, and once seen it stays seen.
    for (const std::uint64_t after : {0u, 1u, 3u}) {
        RobotState s(1);
        s.SeeBallAfter(after);
        std::vector<int> seen;
        for (std::int64_t t = 0; t < 6; ++t) {
            s.Value("ROXUNE", t * MINUTE);
            seen.push_back(*s.Value("Pink_Ball", t * MINUTE));
        }
        std::vector<int> expected(6, 1);
        // With after = 3 the expected answers are 0 0 0 1 1 1; with 0 the ball is seen at the
        // first question.
        std::fill(expected.begin(), expected.begin() + after, 0);
        EXPECT_EQ(seen, expected) << "after " << after;
    }
}

TEST(RobotState, TheSeedChoosesOneRepeatableHistory) {
    RobotState a(7), b(7), c(8);
    bool differs = false;
    for (std::int64_t t = 0; t < MINUTE; t += 250) {
        for (const char* name : {"Pink_Ball", "ROXUNE", "Distance", "Distance_Cliff"}) {
            ASSERT_EQ(a.Value(name, t), b.Value(name, t)) << name << " at " << t;
            // One difference anywhere is enough, since two seeds may well agree at many moments.
            differs |= a.Value(name, t) != c.Value(name, t);
        }
    }
    EXPECT_TRUE(differs);
}

TEST(RobotState, KnowsOnlyItsOwnVariables) {
    RobotState s(1);
    // Case, trailing blanks and extra letters all matter, and an unknown name gives no value
    // rather than 0.
    for (const char* name : {"RoxuType", "batt_rest", "Wait ", "", "Distance_Cliffs"})
        EXPECT_FALSE(s.Value(name, 0).has_value()) << name;
}
