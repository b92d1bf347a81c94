// The control panel of the real program under wine against roxu-sim: what each button sends,
// what Quit does, and the status fields.
#include "catalogue/Catalogue.h"
#include "tests/support/PanelButtons.h"
#include "tests/support/WireTable.h"
#include "tests/win32e2e/PanelRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

using namespace e2e;

namespace {

TEST(Panel, EachButtonSendsExactlyItsCommandAndQuitSendsNothing) {
    // Every command button, in the table's order.
    const std::vector<testing_support::WireCommand> commands = testing_support::ReadWireTable();
    ASSERT_EQ(commands.size(), testing_support::PANEL_COMMAND_BUTTONS.size());
    OpenedPanel opened("127.0.18.1");
    ASSERT_TRUE(opened.Ready());
    auto& [run, robot, panel] = opened;
    Commands expected;
    for (const testing_support::WireCommand& c : commands) {
        const int id = testing_support::PanelButtonId(c.panelId);
        ASSERT_NE(id, 0) << "no command button " << c.panelId;
        Click(panel, id);
        expected.push_back(c.wire);
        EXPECT_EQ(WaitSent(robot, expected.size()), c.wire) << "button " << c.panelId;
        if (c.posture != testing_support::NO_POSTURE) {
            EXPECT_TRUE(WaitUntil([&] { return Selected(panel) == c.posture; }))
                << "button " << c.panelId << " left the start posture at " << Selected(panel);
            EXPECT_EQ(ListCount(panel), RowsFrom(c.posture));
        }
    }
    // Each command came with one NUL: a second one would show as an empty command.
    EXPECT_EQ(robot.Sent(), expected);
    EXPECT_NE(run.Quit(panel), -1) << "Quit did not end the program";
    EXPECT_EQ(robot.Sent(), expected) << "Quit sent something";
    // The simulator notes the close once it has read the end of the connection, which may be
    // a moment after the program has ended.
    EXPECT_TRUE(WaitUntil([&] {
        return robot.Log().find("# closed by peer") != std::string::npos;
    })) << robot.Log();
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
