// The control panel of the real program under wine against roxu-sim: what each button sends,
// what Quit does, and the status fields.
#include "catalogue/Catalogue.h"
#include "tests/win32e2e/PanelRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

using namespace e2e;

namespace {

struct ButtonCase {
    int id;
    const char* sends;
};

// Every command button, in the order the test presses them.
const ButtonCase BUTTONS[] = {
    {IDC_WALK_FORWARD, "PLAY:ACTION:WALK:0:10000"},
    {IDC_WALK_FORWARD_LEFT, "PLAY:ACTION:WALK:45:10000"},
    {IDC_WALK_FORWARD_RIGHT, "PLAY:ACTION:WALK:-45:10000"},
    {IDC_WALK_BACKWARD, "PLAY:ACTION:WALK:-180:10000"},
    {IDC_WALK_BACKWARD_LEFT, "PLAY:ACTION:WALK:135:10000"},
    {IDC_WALK_BACKWARD_RIGHT, "PLAY:ACTION:WALK:-135:10000"},
    {IDC_TURN_LEFT, "PLAY:ACTION:TURN:10000"},
    {IDC_TURN_RIGHT, "PLAY:ACTION:TURN:-10000"},
    {IDC_WALK_STOP, "PLAY:ACTION:STOP_WALK"},
    {IDC_LOOK_UP_LEFT, "PLAY:ACTION:MOVE.HEAD.FAST:60:45"},
    {IDC_LOOK_UP, "PLAY:ACTION:MOVE.HEAD.FAST:0:45"},
    {IDC_LOOK_UP_RIGHT, "PLAY:ACTION:MOVE.HEAD.FAST:-60:45"},
    {IDC_LOOK_LEFT, "PLAY:ACTION:MOVE.HEAD.FAST:60:0"},
    {IDC_LOOK_CENTRE, "PLAY:ACTION:MOVE.HEAD.FAST:0:0"},
    {IDC_LOOK_RIGHT, "PLAY:ACTION:MOVE.HEAD.FAST:-60:0"},
    {IDC_LOOK_DOWN_LEFT, "PLAY:ACTION:MOVE.HEAD.FAST:60:-45"},
    {IDC_LOOK_DOWN, "PLAY:ACTION:MOVE.HEAD.FAST:0:-45"},
    {IDC_LOOK_DOWN_RIGHT, "PLAY:ACTION:MOVE.HEAD.FAST:-60:-45"},
    {IDC_STAND, "PLAY:ACTION:STAND"},
    {IDC_SIT, "PLAY:ACTION:SIT"},
    {IDC_LIE, "PLAY:ACTION:LIE"},
    {IDC_PROGRAM_RUN, "RUN"},
    {IDC_PROGRAM_STOP, "END"},
};

TEST(Panel, EachButtonSendsExactlyItsCommandAndQuitSendsNothing) {
    OpenedPanel opened("127.0.18.1");
    ASSERT_TRUE(opened.Ready());
    auto& [run, robot, panel] = opened;
    Commands expected;
    for (const ButtonCase& b : BUTTONS) {
        Click(panel, b.id);
        expected.push_back(b.sends);
        EXPECT_EQ(WaitSent(robot, expected.size()), b.sends) << "button " << b.id;
        if (b.id == IDC_STAND || b.id == IDC_SIT || b.id == IDC_LIE) {
            const int posture = b.id == IDC_STAND ? 1 : b.id == IDC_SIT ? 2 : 3;
            EXPECT_TRUE(WaitUntil([&] { return Selected(panel) == posture; }))
                << "button " << b.id << " left the start posture at " << Selected(panel);
            EXPECT_EQ(ListCount(panel), RowsFrom(posture));
        }
    }
    // Each command came with one NUL: a second one would show as an empty command.
    EXPECT_EQ(robot.Sent(), expected);
    EXPECT_NE(run.Quit(panel), -1) << "Quit did not end the program";
    EXPECT_EQ(robot.Sent(), expected) << "Quit sent something";
    EXPECT_NE(robot.Log().find("# closed by peer"), std::string::npos) << robot.Log();
    EXPECT_EQ(run.settings.Read(), std::optional<std::string>("127.0.18.1"));
}

TEST(Panel, StatusFieldsAfterOneCycle) {
    OpenedPanel opened("127.0.18.5");
    ASSERT_TRUE(opened.Ready());
    auto& [run, robot, panel] = opened;
    // Six ticks of half a second ask six questions; wait for a seventh to start the next cycle.
    ASSERT_TRUE(robot.WaitForCommands(1 + 6 + 1, 20000));
    const std::regex patterns[] = {
        std::regex("Power = 8[0-7]%( Performing)?"), std::regex("PINK|"), std::regex("BONE|"),
        std::regex("([1-9][0-9]{2}|1[0-4][0-9]{2}|1500) mm"), std::regex("([6-9][0-9]|100) mm")};
    for (size_t i = 0; i < STATUS_FIELDS.size(); ++i) {
        const std::string shown = ItemText(panel, STATUS_FIELDS[i]);
        EXPECT_TRUE(std::regex_match(shown, patterns[i]))
            << "field " << STATUS_FIELDS[i] << " shows \"" << shown << "\"";
    }
    const Commands asked = robot.Commands();
    const Commands cycle(asked.begin() + 1, asked.begin() + 7);
    EXPECT_EQ(cycle, (Commands{"PRINT:%d:Batt_Rest", "PRINT:%d:Wait", "PRINT:%d:Pink_Ball",
                               "PRINT:%d:ROXUNE", "PRINT:%d:Distance", "PRINT:%d:Distance_Cliff"}));
    EXPECT_NE(run.Quit(panel), -1);
}

} // namespace
