// The status poll cycle against a scripted Query and recorded fields.
#include "link/StatusMonitor.h"
#include "res/ControlPanelIds.h"

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <string>
#include <vector>

namespace {

// Answers each variable from its own queue (then -1), records every question, and keeps the
// five fields with their template texts until they are written.
struct Robot {
    std::map<std::string, std::deque<int>> answers;
    std::vector<std::string> asked;
    std::map<int, std::string> fields{{IDC_STATUS_LINE, "<< status >>"},
                                      {IDC_PINK_BALL, "Pink?"},
                                      {IDC_BONE, "Bone?"},
                                      {IDC_DISTANCE, "<distance>"},
                                      {IDC_CLIFF_DISTANCE, "<distance2>"}};
    int writes = 0;
    int phase = 0;

    // The step receives phase itself and moves it on, so repeated calls walk through the cycle.
    void Tick() {
        RunStatusPollStep(
            phase,
            [this](const char* v) {
                asked.emplace_back(v);
                // Indexing makes an empty queue for a variable that no test scripted, so it
                // answers -1 just like one that has run out.
                auto& q = answers[v];
                if (q.empty())
                    return -1;
                int a = q.front();
                q.pop_front();
                return a;
            },
            [this](int id, const char* text) {
                ++writes;
                // at() throws for an id outside the five fields, so a write to another control
                // fails the test instead of adding an entry.
                fields.at(id) = text;
            });
    }
    // Sets the phase before the step, so a test can repeat one step although each step moves the
    // phase on.
    void TickPhase(int p) {
        phase = p;
        Tick();
    }
};

} // namespace

TEST(StatusMonitor, StatusLineFromBatteryAndBusy) {
    // A battery of -1 leaves out the power part, and a wait of 1 or 3 adds " Performing" with its
    // leading space even when it stands alone. The lowest int is written as a subtraction because
    // 2147483648 does not fit an int.
    struct Case {
        int battery, wait;
        const char* line;
    } cases[] = {
        {57, 1, "Power = 57% Performing"},
        {57, 0, "Power = 57%"},
        {57, -1, "Power = 57%"},
        {-1, -1, ""},
        {-1, 3, " Performing"},
        {-1, 0, ""},
        {0, 0, "Power = 0%"},
        {-2147483647 - 1, 1, "Power = -2147483648% Performing"},
    };
    for (const Case& c : cases) {
        Robot r;
        r.answers["Batt_Rest"] = {c.battery};
        r.answers["Wait"] = {c.wait};
        r.TickPhase(0);
        EXPECT_EQ(r.fields[IDC_STATUS_LINE], c.line) << c.battery << "/" << c.wait;
        EXPECT_EQ(r.asked, (std::vector<std::string>{"Batt_Rest", "Wait"}));
        EXPECT_EQ(r.phase, 1);
    }
}

TEST(StatusMonitor, SeenFieldsShowAnyValueButZeroAndKeepTheirTextOnNoAnswer) {
    // The first tuple is spelled out and fixes the element type for the second, which is in bare
    // braces.
    for (auto [phase, field, variable, seen] :
         {std::tuple{1, IDC_PINK_BALL, "Pink_Ball", "PINK"}, {2, IDC_BONE, "ROXUNE", "BONE"}}) {
        Robot r;
        // In order: -1 leaves the template text, 1 shows the word, 0 empties the field, the next
        // -1 keeps it empty, and 7 and -5 show the word again.
        r.answers[variable] = {-1, 1, 0, -1, 7, -5};
        std::vector<std::string> seenTexts;
        for (int i = 0; i < 6; ++i) {
            r.TickPhase(phase);
            seenTexts.push_back(r.fields[field]);
        }
        std::string templ = phase == 1 ? "Pink?" : "Bone?";
        EXPECT_EQ(seenTexts, (std::vector<std::string>{templ, seen, "", "", seen, seen}));
    }
}

TEST(StatusMonitor, DistancesKeepTheirSignAndNeverShowMinusOne) {
    for (auto [phase, field, variable] :
         {std::tuple{3, IDC_DISTANCE, "Distance"}, {4, IDC_CLIFF_DISTANCE, "Distance_Cliff"}}) {
        Robot r;
        // Only -1 means no answer. The template stays at first, then 250 and -5 are shown, the
        // second -1 keeps "-5 mm", and 0 is shown as a distance instead of emptying the field.
        r.answers[variable] = {-1, 250, -5, -1, 0};
        std::vector<std::string> shown;
        for (int i = 0; i < 5; ++i) {
            r.TickPhase(phase);
            shown.push_back(r.fields[field]);
        }
        std::string templ = phase == 3 ? "<distance>" : "<distance2>";
        EXPECT_EQ(shown, (std::vector<std::string>{templ, "250 mm", "-5 mm", "-5 mm", "0 mm"}));
    }
}

// Phase 0 asks two questions, phases 1 to 4 ask one each and phase 5 asks none, so six ticks give
// six questions.
TEST(StatusMonitor, TwelveTicksAskTwelveQuestionsInOrder) {
    Robot r;
    for (int i = 0; i < 12; ++i) {
        r.Tick();
        // The sixth tick is the resting one, and it brings the phase back to 0.
        if (i == 5) {
            EXPECT_EQ(r.phase, 0);
        }
    }
    std::vector<std::string> cycle{"Batt_Rest", "Wait",     "Pink_Ball",
                                   "ROXUNE",    "Distance", "Distance_Cliff"};
    std::vector<std::string> twice = cycle;
    twice.insert(twice.end(), cycle.begin(), cycle.end());
    EXPECT_EQ(r.asked, twice);
    EXPECT_EQ(r.phase, 0);
    // A silent robot: only the status line is written (empty); the rest keep their texts.
    EXPECT_EQ(r.writes, 2);
    EXPECT_EQ(r.fields[IDC_STATUS_LINE], "");
    EXPECT_EQ(r.fields[IDC_PINK_BALL], "Pink?");
    EXPECT_EQ(r.fields[IDC_CLIFF_DISTANCE], "<distance2>");
}

TEST(StatusMonitor, AnOutOfRangePhaseRestsAndStartsOver) {
    // 5 is the cycle's own resting step; 6 and -3 lie outside the cycle and must end the same way,
    // with no question asked and the phase at 0.
    for (int p : {5, 6, -3}) {
        Robot r;
        r.TickPhase(p);
        EXPECT_TRUE(r.asked.empty());
        EXPECT_EQ(r.phase, 0);
    }
}
