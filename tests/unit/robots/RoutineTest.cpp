// The routine language on its own: what the checker accepts and refuses (every error with its
// line), the postures it follows over branches and loops, and the blocks and conditions played
// against a robot whose answers change as it is asked.
#include "robots/Routine.h"
#include "catalogue/CatalogueView.h"
#include "link/RobotVocabulary.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

// A robot that takes every command and answers each question from a script: the variable and
// how many times it has been asked before.
class ScriptedAnswers final : public RoutineRobot {
public:
    std::function<int(const std::string& variable, int asked)> answer;
    std::vector<std::string> log; // "PLAY:ACTION:SIT", "? Pink_Ball"
    std::vector<std::string> lines;
    int interruptAfterChecks = -1;

    std::vector<std::size_t> Send(const std::string& command) override {
        log.push_back(command);
        return {};
    }
    std::vector<int> Query(const char* variable, const std::vector<std::size_t>&) override {
        log.push_back(std::string("? ") + variable);
        return {answer(variable, m_asked[variable]++)};
    }
    bool Interrupted() override {
        return interruptAfterChecks >= 0 && m_checks++ >= interruptAfterChecks;
    }
    bool Print(const std::string& line) override {
        lines.push_back(line);
        return true;
    }

private:
    std::map<std::string, int> m_asked;
    int m_checks = 0;
};

std::vector<RoutineStep> Checked(const std::string& text, int from = -1) {
    std::vector<RoutineStep> steps;
    std::string error;
    EXPECT_TRUE(ParseRoutine(text, "r", from, steps, error)) << text << error;
    return steps;
}

std::string Errors(const std::string& text, int from = -1) {
    std::vector<RoutineStep> steps;
    std::string error;
    EXPECT_FALSE(ParseRoutine(text, "r", from, steps, error)) << text;
    return error;
}

} // namespace

TEST(Routine, TheCheckerListsEveryErrorWithItsLine) {
    struct Row {
        std::string text;
        std::string errors;
    } rows[] = {
        {"repeat 3\n  send fwd\nend\nend\n", "r:4: end without a block"},
        {"send fwd\nwhile busy\n  sleep 10\n", "r:2: while busy: a block without its end"},
        {"else\nsend fwd\n", "r:1: else without an if"},
        {"if busy\nelse\nelse\nend\n", "r:3: else: after the if's else"},
        {"repeat 0\nend\nrepeat 1000001\nend\nrepeat x\nend\n",
         "r:1: 0: not a number of times from 1 to 1000000\n"
         "r:3: 1000001: not a number of times from 1 to 1000000\n"
         "r:5: x: not a number of times from 1 to 1000000"},
        {"if\nend\n", "r:1: a missing argument: if CONDITION"},
        {"while temperature < 5\nend\n",
         "r:1: temperature: no such condition; one of ball seen, bone seen, busy, battery OP "
         "N, distance OP N, cliff OP N, var NAME OP N"},
        {"if ball\nend\n", "r:1: ball: the condition is ball seen"},
        {"if battery = 20\nend\nif battery < low\nend\n",
         "r:1: battery =: not an operator; one of < <= > >= == !=\n"
         "r:3: battery < low: not a whole number"},
        {"if (busy and ball seen\nend\nif busy ball seen\nend\n",
         "r:1: a ( without its )\nr:3: ball: unexpected in the condition"},
        {"if var " + std::string(55, 'V') + " > 1\nend\n",
         "r:1: the variable's name has 55 characters; the robot link takes at most 54"},
        {"end extra\nrepeat 2 3\nend now\n",
         "r:1: end without a block\nr:2: too many arguments: repeat N\nr:3: too many arguments: "
         "end"},
        // Moves of one's own: defined once, outside every block, never playing themselves.
        {"do wave\n", "r:1: do wave: no such move; define wave ... end"},
        {"repeat 2\n  define wave\n  end\nend\n",
         "r:2: a define inside a block: moves are defined outside every block"},
        {"define a\nend\ndefine a\nend\ndo a\n", "r:3: define a: defined before, on line 1"},
        {"define a\n  do b\nend\ndefine b\n  if busy\n    do a\n  end\nend\ndefine c\n  do "
         "c\nend\ndo a\ndo c\n",
         "r:1: define a: the move plays itself\nr:4: define b: the move plays itself\n"
         "r:9: define c: the move plays itself"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(Errors(row.text), row.errors) << row.text;
    // A move never played is only a warning.
    std::vector<RoutineStep> steps;
    std::string error;
    std::vector<std::string> warnings;
    EXPECT_TRUE(ParseRoutine("send sit\ndefine spare\n  send stand\nend\n", "r", -1, steps, error,
                             &warnings))
        << error;
    EXPECT_EQ(warnings,
              std::vector<std::string>{"r:2: warning: define spare: the move is never played"});
    EXPECT_EQ(PlanLine(3, steps[2], true), "step 3, line 3: send stand: never played");
    // Errors on many lines: each is listed, up to 20, and the count of the rest.
    std::string many;
    for (int i = 0; i < 25; ++i)
        many += "dance\n";
    const std::string listed = Errors(many);
    EXPECT_EQ(std::count(listed.begin(), listed.end(), '\n'), 20) << listed;
    EXPECT_EQ(listed.substr(listed.rfind('\n') + 1), "r: 5 more errors");
    EXPECT_EQ(listed.substr(0, listed.find('\n')),
              "r:1: dance: no such step; one of send, look, play, sleep, wait, query, repeat, "
              "while, until, if, define, do, say");

    // Nesting deeper than the limit is refused once, not once a level.
    std::string deep;
    for (int i = 0; i < 100; ++i)
        deep += "repeat 2\n";
    EXPECT_EQ(Errors(deep), "r:33: blocks nested more than 32 deep");
    EXPECT_EQ(Errors("if " + std::string(40, '(') + "busy" + std::string(40, ')') + "\nend\n"),
              "r:1: a condition nested more than 32 deep");

    // What the language takes: every condition form, blocks nested, indentation free.
    Checked("repeat 2\n"
            "    while not (ball seen or bone seen) and battery >= 20\n"
            "\tif distance<300\n"
            "  send bwd\n"
            "else if cliff > 150 or var Head_Pos != -3\n"
            "send stop\n"
            "      else\n"
            "play E_LEDSP.M_ORIGIN.S_NORMAL1\n"
            "end # the if\n"
            "end\n"
            "  until not busy\n"
            "  end\n"
            "end\n");
}

TEST(Routine, PosturesFollowEveryBranchAndEveryRoundOfALoop) {
    const int stand = FindPosture("STAND");
    // Either branch may have run: the action after the if sees both.
    EXPECT_EQ(Errors("if ball seen\n  send sit\nelse\n  send stand\nend\n"
                     "play L_CONTACT.M_FRONT.S_HOLD.sit\n",
                     stand),
              "r:6: L_CONTACT.M_FRONT.S_HOLD.sit starts from SIT, not from STAND (from line 4)");
    // An if without else may not have run at all: the start's posture is still possible.
    EXPECT_EQ(Errors("if busy\n  send sit\nend\nplay L_CONTACT.M_FRONT.S_HOLD.sit\n", stand),
              "r:4: L_CONTACT.M_FRONT.S_HOLD.sit starts from SIT, not from STAND (from the start)");
    // Only the second round of the loop finds the robot sitting.
    EXPECT_EQ(
        Errors("send stand\nrepeat 3\n  play L_REQ.M_PLYME.S_GIVETOUCH.stand\n  send sit\nend\n"),
        "r:3: L_REQ.M_PLYME.S_GIVETOUCH.stand starts from STAND, not from SIT (from line 4)");
    // An action refused on a loop's first round stays refused: what it may leave behind does
    // not make the robot's posture "not known" on the next round.
    EXPECT_EQ(Errors("send sit\nrepeat 2\n  play L_REQ.M_PLYME.S_GIVETOUCH.stand\nend\n"),
              "r:3: L_REQ.M_PLYME.S_GIVETOUCH.stand starts from STAND, not from SIT (from line 1)");
    // A loop whose body does not change the posture, and branches that end alike, are fine;
    // the plan shows every posture each line may see.
    const std::vector<RoutineStep> steps = Checked("while not ball seen\n"
                                                   "  play E_LEDSP.M_ORIGIN.S_NORMAL1\n"
                                                   "  if distance < 300\n"
                                                   "    send sit\n"
                                                   "  end\n"
                                                   "end\n"
                                                   "send stand\n"
                                                   "play L_REQ.M_PLYME.S_GIVETOUCH.stand\n",
                                                   stand);
    std::vector<std::string> plan;
    for (std::size_t i = 0; i < steps.size(); ++i)
        plan.push_back(PlanLine(i + 1, steps[i], true));
    EXPECT_EQ(plan,
              (std::vector<std::string>{
                  "step 1, line 1: while not ball seen: STAND or SIT -> STAND or SIT",
                  "step 2, line 2: play E_LEDSP.M_ORIGIN.S_NORMAL1: STAND or SIT -> STAND or SIT",
                  "step 3, line 3: if distance < 300: STAND or SIT -> STAND or SIT",
                  "step 4, line 4: send sit: STAND or SIT -> SIT",
                  "step 5, line 5: end: STAND or SIT -> STAND or SIT",
                  "step 6, line 6: end: STAND or SIT -> STAND or SIT",
                  "step 7, line 7: send stand: STAND or SIT -> STAND",
                  "step 8, line 8: play L_REQ.M_PLYME.S_GIVETOUCH.stand: STAND -> STAND",
              }));
}

TEST(Routine, BlocksAndConditionsSendWhatTheAnswersCallFor) {
    const auto ballAfter3 = [](const std::string& v, int asked) {
        return v == VAR_PINK_BALL ? (asked >= 3 ? 1 : 0) : 0;
    };
    const auto distanceFalling = [](const std::string& v, int asked) {
        return v == VAR_DISTANCE ? 1000 - 300 * asked : 0;
    };
    struct Row {
        const char* text;
        std::function<int(const std::string&, int)> answer;
        std::vector<std::string> log;
    } rows[] = {
        {"repeat 3\n  send sit\nend\n",
         ballAfter3,
         {"PLAY:ACTION:SIT", "PLAY:ACTION:SIT", "PLAY:ACTION:SIT"}},
        // Patrol until the ball is seen: asked before each round, seen at the fourth question.
        {"until ball seen\n  send fwd\nend\nsend stop\n",
         ballAfter3,
         {"? Pink_Ball", "PLAY:ACTION:WALK:0:10000", "? Pink_Ball", "PLAY:ACTION:WALK:0:10000",
          "? Pink_Ball", "PLAY:ACTION:WALK:0:10000", "? Pink_Ball", "PLAY:ACTION:STOP_WALK"}},
        {"while distance >= 300\n  send fwd\nend\n",
         distanceFalling,
         {"? Distance", "PLAY:ACTION:WALK:0:10000", "? Distance", "PLAY:ACTION:WALK:0:10000",
          "? Distance", "PLAY:ACTION:WALK:0:10000", "? Distance"}},
        // The first branch whose condition holds, and only the questions it takes: or stops
        // at the first that holds, and stops asking.
        {"if ball seen\n  send sit\nelse if distance < 900 or busy\n  send stand\nelse\n  send "
         "stop\nend\n",
         distanceFalling,
         {"? Pink_Ball", "? Distance", "? Wait", "PLAY:ACTION:STOP_WALK"}},
        {"repeat 2\n  if ball seen\n    send sit\n  else if not (distance < 900)\n    send stand\n "
         " else\n    send stop\n  end\nend\n",
         distanceFalling,
         {"? Pink_Ball", "? Distance", "PLAY:ACTION:STAND", "? Pink_Ball", "? Distance",
          "PLAY:ACTION:STOP_WALK"}},
        // Busy and seen read the flags as the panel does: Wait above 0, a ball not 0.
        {"if busy and ball seen\n  send sit\nend\n",
         [](const std::string& v, int) { return v == VAR_BUSY ? 2 : -5; },
         {"? Wait", "? Pink_Ball", "PLAY:ACTION:SIT"}},
        {"if busy\n  send sit\nend\n", [](const std::string&, int) { return -7; }, {"? Wait"}},
        // A move played where it is called, defined after or before; say sends nothing.
        {"do twice\nsay done\ndefine twice\n  repeat 2\n    do one\n  end\nend\n"
         "define one\n  send sit\n  send stand\nend\n",
         ballAfter3,
         {"PLAY:ACTION:SIT", "PLAY:ACTION:STAND", "PLAY:ACTION:SIT", "PLAY:ACTION:STAND"}},
        {"if var Head_Pos == -3 and battery < 20\nend\nsend sit\n",
         [](const std::string& v, int) { return v == "Head_Pos" ? -3 : 19; },
         {"? Head_Pos", "? Batt_Rest", "PLAY:ACTION:SIT"}},
    };
    for (const Row& row : rows) {
        ScriptedAnswers robot;
        robot.answer = row.answer;
        std::string why;
        EXPECT_EQ(PlayRoutine(Checked(row.text), "r", robot, why), RoutineEnd::Done)
            << row.text << why;
        EXPECT_EQ(robot.log, row.log) << row.text;
    }
}

TEST(Routine, AnUnansweredConditionOrAnInterruptStopsTheLoop) {
    ScriptedAnswers robot;
    robot.answer = [](const std::string& v, int asked) {
        return v == VAR_PINK_BALL && asked == 2 ? NO_ANSWER : 0;
    };
    std::string why;
    EXPECT_EQ(
        PlayRoutine(Checked("send stand\nwhile not ball seen\n  send fwd\nend\n"), "r", robot, why),
        RoutineEnd::Failed);
    EXPECT_EQ(why, "r:2: while not ball seen: no answer to Pink_Ball; the run stops here");
    EXPECT_EQ(robot.lines.back(), "step 2, line 2: while not ball seen: no answer to Pink_Ball");
    EXPECT_EQ(robot.log.back(), "? Pink_Ball");

    ScriptedAnswers endless;
    endless.answer = [](const std::string&, int) { return 0; };
    endless.interruptAfterChecks = 7;
    EXPECT_EQ(PlayRoutine(Checked("while not busy\n  send fwd\nend\n"), "r", endless, why),
              RoutineEnd::Interrupted);
    EXPECT_EQ(endless.lines.back(), "step 3, line 3: end: interrupted");
}

TEST(Routine, TheTraceSaysEachStepWhatWentOutAndWhatEachConditionDecided) {
    // Distance 1000, 700, 400, ...; the ball seen from the third question; the variable
    // Head_Pos never answered.
    const auto answer = [](const std::string& v, int asked) {
        if (v == VAR_DISTANCE)
            return 1000 - 300 * asked;
        if (v == VAR_PINK_BALL)
            return asked >= 2 ? 1 : 0;
        return v == "Head_Pos" ? NO_ANSWER : 0;
    };
    const std::string text = "send stand fwd\n"
                             "repeat 2\n"
                             "  if ball seen or distance < 500\n"
                             "    do halt\n"
                             "  else if not busy\n"
                             "    query Batt_Rest\n"
                             "  end\n"
                             "end\n"
                             "wait idle\n"
                             "define halt\n"
                             "  send stop\n"
                             "end\n"
                             "until var Head_Pos > 3\n"
                             "end\n";
    ScriptedAnswers robot;
    robot.answer = answer;
    std::string why;
    ASSERT_EQ(PlayRoutine(Checked(text), "r", robot, why, {true, false}), RoutineEnd::Failed);
    EXPECT_EQ(robot.lines,
              (std::vector<std::string>{
                  "trace: line 1: send stand fwd",
                  "trace: line 1: send stand fwd: PLAY:ACTION:STAND -> sent",
                  "trace: line 1: send stand fwd: PLAY:ACTION:WALK:0:10000 -> sent",
                  "step 1, line 1: send stand fwd: sent",
                  "trace: line 2: repeat 2",
                  "step 2, line 2: repeat 2: round 1 of 2",
                  "trace: line 3: if ball seen or distance < 500",
                  "trace: line 3: if ball seen or distance < 500: Pink_Ball=0, Distance=1000 -> "
                  "false",
                  "step 3, line 3: if ball seen or distance < 500: no",
                  "trace: line 5: else if not busy",
                  "trace: line 5: else if not busy: Wait=0 -> true",
                  "step 5, line 5: else if not busy: yes",
                  "trace: line 6: query Batt_Rest",
                  "trace: line 6: query Batt_Rest: Batt_Rest=0",
                  "step 6, line 6: query Batt_Rest: 0",
                  "trace: line 7: end",
                  "trace: line 8: end",
                  "step 8, line 8: end: round 2 of 2",
                  // The ball is not seen yet, the distance is: or asks both.
                  "trace: line 3: if ball seen or distance < 500",
                  "trace: line 3: if ball seen or distance < 500: Pink_Ball=0, Distance=700 -> "
                  "false",
                  "step 3, line 3: if ball seen or distance < 500: no",
                  "trace: line 5: else if not busy",
                  "trace: line 5: else if not busy: Wait=0 -> true",
                  "step 5, line 5: else if not busy: yes",
                  "trace: line 6: query Batt_Rest",
                  "trace: line 6: query Batt_Rest: Batt_Rest=0",
                  "step 6, line 6: query Batt_Rest: 0",
                  "trace: line 7: end",
                  "trace: line 8: end",
                  "trace: line 9: wait idle",
                  "trace: line 9: wait idle: Wait=0",
                  "step 9, line 9: wait idle: idle after 0 ms",
                  "trace: line 10: define halt",
                  "trace: line 13: until var Head_Pos > 3",
                  "trace: line 13: until var Head_Pos > 3: Head_Pos=no answer -> no answer",
                  "step 13, line 13: until var Head_Pos > 3: no answer to Head_Pos",
              }));
    EXPECT_EQ(why, "r:13: until var Head_Pos > 3: no answer to Head_Pos; the run stops here");

    // The same run as JSON: one object a line, the same events in the same order, each with
    // its step, line and text; a condition's answers by name, and holds null without one.
    ScriptedAnswers json;
    json.answer = answer;
    ASSERT_EQ(PlayRoutine(Checked(text), "r", json, why, {true, true}), RoutineEnd::Failed);
    ASSERT_EQ(json.lines.size(), robot.lines.size());
    for (std::size_t i = 0; i < json.lines.size(); ++i) {
        const auto event = nlohmann::json::parse(json.lines[i]);
        const std::string& line = robot.lines[i];
        const bool traced = line.rfind("trace: ", 0) == 0;
        EXPECT_EQ(event["event"] == "result", !traced) << json.lines[i];
        EXPECT_NE(line.find("line " + std::to_string(event["line"].get<int>()) + ": " +
                            event["text"].get<std::string>()),
                  std::string::npos)
            << line << " / " << json.lines[i];
        EXPECT_EQ(event["ms"], 0) << json.lines[i];
    }
    const auto at = [&json](std::size_t i) { return nlohmann::ordered_json::parse(json.lines[i]); };
    EXPECT_EQ(at(0)["event"], "step");
    EXPECT_EQ(at(1)["event"], "send");
    EXPECT_EQ(at(1)["command"], "PLAY:ACTION:STAND");
    EXPECT_EQ(at(1)["sent"], true);
    EXPECT_EQ(at(3)["result"], "sent");
    EXPECT_EQ(at(3)["outcome"], "done");
    EXPECT_EQ(at(7)["event"], "condition");
    EXPECT_EQ(at(7)["answers"].dump(), R"({"Pink_Ball":0,"Distance":1000})");
    EXPECT_EQ(at(7)["holds"], false);
    EXPECT_EQ(at(13)["event"], "answers");
    EXPECT_EQ(at(13)["answers"]["Batt_Rest"], 0);
    EXPECT_EQ(at(34)["answers"]["Head_Pos"], nullptr);
    EXPECT_EQ(at(34)["holds"], nullptr);
    EXPECT_EQ(at(35)["outcome"], "failed");
    EXPECT_EQ(at(35)["step"], 13);

    // Without the trace, JSON gives the result lines alone.
    ScriptedAnswers plain;
    plain.answer = answer;
    ASSERT_EQ(PlayRoutine(Checked(text), "r", plain, why, {false, true}), RoutineEnd::Failed);
    const std::vector<RoutineStep> steps = Checked(text);
    std::vector<std::string> results;
    for (const std::string& line : plain.lines) {
        const auto event = nlohmann::json::parse(line);
        EXPECT_EQ(event["event"], "result") << line;
        const auto number = event["step"].get<std::size_t>();
        results.push_back(PlanLine(number, steps.at(number - 1), false) + ": " +
                          event["result"].get<std::string>());
    }
    std::vector<std::string> untraced = robot.lines;
    std::erase_if(untraced, [](const std::string& l) { return l.rfind("trace: ", 0) == 0; });
    EXPECT_EQ(results, untraced);
}

TEST(Routine, ThePlanCountsTheLeastCommandsAndTimeOfARoutineWithoutACondition) {
    std::string deep; // a million times a million times ...: more than 64 bits count
    for (int i = 0; i < 4; ++i)
        deep += "repeat 1000000\n";
    deep += "send sit\nend\nend\nend\nend\n";
    // Forty moves, each playing the next twice: a trillion commands, and as many paths
    // through the moves, which neither the check nor the count may walk one by one.
    std::string doubling;
    for (int i = 0; i < 40; ++i)
        doubling += "define m" + std::to_string(i) + "\n  do m" + std::to_string(i + 1) +
                    "\n  do m" + std::to_string(i + 1) + "\nend\n";
    doubling += "define m40\n  send sit\nend\ndo m0\n";
    struct Row {
        std::string text;
        const char* last; // the plan's last line
    } rows[] = {
        {"send stand fwd\nsleep 1500\nlook up\nwait idle\nquery Wait\nsay hi\nsend stop\n",
         "in all: 4 commands, at least 1900 ms (the sleeps, and 100 ms after each command)"},
        {"say nothing goes out\n",
         "in all: 0 commands, at least 0 ms (the sleeps, and 100 ms after each command)"},
        {"repeat 3\n  send fwd\n  repeat 2\n    sleep 50\n    send stop\n  end\nend\nsend sit\n",
         "in all: 10 commands, at least 1300 ms (the sleeps, and 100 ms after each command)"},
        // Each move as often as it is played, through the moves that play it; one never
        // played costs nothing, not even its condition.
        {"repeat 2\n  do twice\nend\ndefine twice\n  do hop\n  do hop\nend\n"
         "define hop\n  send fwd\n  sleep 400\nend\ndefine spare\n  while busy\n  end\nend\n",
         "in all: 4 commands, at least 2000 ms (the sleeps, and 100 ms after each command)"},
        {"send fwd\nrepeat 2\n  sleep 10\nend\nuntil not busy\nend\nif ball seen\nend\n",
         "in all: the commands and the time depend on the robot's answers (the condition on "
         "line 5)"},
        {"define look\n  if ball seen\n  end\nend\nsend sit\ndo look\n",
         "in all: the commands and the time depend on the robot's answers (the condition on "
         "line 2)"},
        {deep, "in all: more commands and time than can be counted"},
        {doubling, "in all: 1099511627776 commands, at least 109951162777600 ms (the sleeps, and "
                   "100 ms after each command)"},
    };
    for (const Row& row : rows) {
        const std::vector<std::string> plan = RoutinePlan(Checked(row.text), false);
        EXPECT_EQ(plan.back(), row.last) << row.text;
        const auto cost = nlohmann::json::parse(RoutinePlan(Checked(row.text), true).back());
        EXPECT_EQ(cost["event"], "cost");
        const RoutineCost least = LeastCost(Checked(row.text));
        EXPECT_EQ(cost["known"], least.known) << row.text;
        if (least.known && !least.saturated) {
            EXPECT_EQ(cost["commands"], least.commands) << row.text;
            EXPECT_EQ(cost["least_ms"], least.ms) << row.text;
        }
    }
}
