// The control panel of the real program under wine against roxu-sim: what each button sends,
// the keys, the window's frame, the browser by mouse and keyboard, and the status fields.
#include "catalogue/Catalogue.h"
#include "tests/win32e2e/PanelRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

using namespace e2e;

namespace {

using Commands = std::vector<std::string>;

struct ButtonCase {
    int id;
    const char* sends;
};

// Every command button, in the order the test presses them.
const ButtonCase BUTTONS[] = {
    {1000, "PLAY:ACTION:WALK:0:10000"},
    {1009, "PLAY:ACTION:WALK:45:10000"},
    {1010, "PLAY:ACTION:WALK:-45:10000"},
    {1002, "PLAY:ACTION:WALK:-180:10000"},
    {1025, "PLAY:ACTION:WALK:135:10000"},
    {1026, "PLAY:ACTION:WALK:-135:10000"},
    {1004, "PLAY:ACTION:TURN:10000"},
    {1003, "PLAY:ACTION:TURN:-10000"},
    {1001, "PLAY:ACTION:STOP_WALK"},
    {1016, "PLAY:ACTION:MOVE.HEAD.FAST:60:45"},
    {1017, "PLAY:ACTION:MOVE.HEAD.FAST:0:45"},
    {1018, "PLAY:ACTION:MOVE.HEAD.FAST:-60:45"},
    {1019, "PLAY:ACTION:MOVE.HEAD.FAST:60:0"},
    {1020, "PLAY:ACTION:MOVE.HEAD.FAST:0:0"},
    {1021, "PLAY:ACTION:MOVE.HEAD.FAST:-60:0"},
    {1022, "PLAY:ACTION:MOVE.HEAD.FAST:60:-45"},
    {1023, "PLAY:ACTION:MOVE.HEAD.FAST:0:-45"},
    {1024, "PLAY:ACTION:MOVE.HEAD.FAST:-60:-45"},
    {1008, "PLAY:ACTION:STAND"},
    {1006, "PLAY:ACTION:SIT"},
    {1007, "PLAY:ACTION:LIE"},
    {1027, "RUN"},
    {1028, "END"},
};
constexpr int STAND = 1008, SIT = 1006, LIE = 1007, RUN = 1027, WALK_BACKWARD = 1002;

int Selected(HWND panel) {
    return static_cast<int>(Send(Item(panel, START_POSTURE), CB_GETCURSEL));
}
int ListCount(HWND panel) {
    return static_cast<int>(Send(Item(panel, ACTION_LIST), LB_GETCOUNT));
}
int ListCurrent(HWND panel) {
    return static_cast<int>(Send(Item(panel, ACTION_LIST), LB_GETCURSEL));
}
// The catalogue row of item i of the action list, which the list carries with the item.
int RowOf(HWND panel, int i) {
    return static_cast<int>(Send(Item(panel, ACTION_LIST), LB_GETITEMDATA, i));
}
// The number of catalogue rows that start in posture p: what the list must hold for it.
int RowsFrom(int p) {
    int n = 0;
    for (int i = 0; i < ACTION_COUNT; ++i)
        n += GetAction(i).fromPosture == p;
    return n;
}
// The program has handled every input posted before: a click on Run has reached the robot.
bool Settled(const SimProcess& robot, HWND panel) {
    auto runs = [&] {
        const Commands sent = robot.Sent();
        return std::count(sent.begin(), sent.end(), "RUN");
    };
    const auto before = runs();
    Click(panel, RUN);
    return WaitUntil([&] { return runs() > before; });
}
// Waits for the n-th command (counted from 1) to arrive; its text or "" if it did not come.
std::string WaitSent(const SimProcess& robot, size_t n) {
    WaitUntil([&] { return robot.Sent().size() >= n; });
    const Commands sent = robot.Sent();
    return sent.size() >= n ? sent[n - 1] : "";
}

TEST(Panel, EachButtonSendsExactlyItsCommandAndQuitSendsNothing) {
    PanelRun run;
    SimProcess robot(run.work, "127.0.18.1");
    ASSERT_TRUE(robot.Listening());
    HWND panel = run.OpenPanel("127.0.18.1");
    ASSERT_TRUE(panel);
    Commands expected;
    for (const ButtonCase& b : BUTTONS) {
        Click(panel, b.id);
        expected.push_back(b.sends);
        EXPECT_EQ(WaitSent(robot, expected.size()), b.sends) << "button " << b.id;
        if (b.id == STAND || b.id == SIT || b.id == LIE) {
            const int posture = b.id == STAND ? 1 : b.id == SIT ? 2 : 3;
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

TEST(Panel, FixedFrameAndKeysThatLeaveItOpen) {
    PanelRun run;
    SimProcess robot(run.work, "127.0.18.2");
    ASSERT_TRUE(robot.Listening());
    HWND panel = run.OpenPanel("127.0.18.2");
    ASSERT_TRUE(panel);
    const LONG style = ::GetWindowLongA(panel, GWL_STYLE);
    EXPECT_EQ(style & WS_CAPTION, WS_CAPTION);
    EXPECT_FALSE(style & WS_SYSMENU) << "a close box";
    EXPECT_FALSE(style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX)) << "a minimise or maximise box";
    EXPECT_FALSE(style & WS_THICKFRAME) << "a resizable frame";

    // The focus starts in the action list; Tab goes to the start-posture box and back.
    ASSERT_TRUE(WaitUntil([&] { return IdOf(run.program.Focus()) == ACTION_LIST; }))
        << "focus on " << IdOf(run.program.Focus());
    for (int next : {START_POSTURE, ACTION_LIST, START_POSTURE, ACTION_LIST}) {
        run.program.KeyToFocus(VK_TAB);
        EXPECT_TRUE(WaitUntil([&] { return IdOf(run.program.Focus()) == next; }, 3000))
            << "after Tab the focus is on " << IdOf(run.program.Focus());
    }
    // Enter in the list presses the default Stop; Escape and a close request do nothing.
    run.program.KeyToFocus(VK_RETURN);
    run.program.KeyToFocus(VK_ESCAPE);
    ::PostMessageA(panel, WM_CLOSE, 0, 0);
    ::PostMessageA(panel, WM_SYSCOMMAND, SC_CLOSE, 0);
    ASSERT_TRUE(Settled(robot, panel));
    EXPECT_TRUE(::IsWindowVisible(panel));
    // A button pressed with the mouse keeps the focus, and Enter then presses it again.
    RECT r{};
    ::GetClientRect(Item(panel, WALK_BACKWARD), &r);
    MouseClick(Item(panel, WALK_BACKWARD), r.right / 2, r.bottom / 2);
    EXPECT_TRUE(WaitUntil([&] { return IdOf(run.program.Focus()) == WALK_BACKWARD; }));
    run.program.KeyToFocus(VK_RETURN);
    ASSERT_TRUE(Settled(robot, panel));
    EXPECT_EQ(robot.Sent(), (Commands{"PLAY:ACTION:STOP_WALK", "RUN", "PLAY:ACTION:WALK:-180:10000",
                                      "PLAY:ACTION:WALK:-180:10000", "RUN"}));
    EXPECT_NE(run.Quit(panel), -1);
}

TEST(Panel, BrowserByKeyboard) {
    PanelRun run;
    SimProcess robot(run.work, "127.0.18.3");
    ASSERT_TRUE(robot.Listening());
    HWND panel = run.OpenPanel("127.0.18.3");
    ASSERT_TRUE(panel);
    EXPECT_EQ(Selected(panel), -1);
    EXPECT_EQ(Send(Item(panel, START_POSTURE), CB_GETCOUNT), POSTURE_COUNT);
    EXPECT_EQ(ListCount(panel), 0);
    ASSERT_TRUE(WaitUntil([&] { return IdOf(run.program.Focus()) == ACTION_LIST; }));
    run.program.KeyToFocus(VK_TAB);
    ASSERT_TRUE(WaitUntil([&] { return IdOf(run.program.Focus()) == START_POSTURE; }));

    // Keys in the start-posture box, each followed by the refill of its posture.
    struct Step {
        UINT key;
        int posture;
    };
    const Step steps[] = {{VK_HOME, 0}, {VK_END, POSTURE_COUNT - 1},
                          {VK_HOME, 0}, {VK_DOWN, 1},
                          {VK_DOWN, 2}, {VK_UP, 1}};
    for (const Step& s : steps) {
        run.program.KeyToFocus(s.key);
        EXPECT_TRUE(WaitUntil([&] { return Selected(panel) == s.posture; }, 3000))
            << "key " << s.key << ": posture " << Selected(panel) << ", expected " << s.posture;
        EXPECT_TRUE(WaitUntil([&] { return ListCount(panel) == RowsFrom(s.posture); }, 3000))
            << "posture " << s.posture << " lists " << ListCount(panel);
    }
    EXPECT_TRUE(Settled(robot, panel));
    EXPECT_EQ(robot.Sent(), Commands{"RUN"}) << "choosing postures played something";

    // Back in the list: arrows, Home, End and a letter each play the item they make current.
    run.program.KeyToFocus(VK_TAB);
    ASSERT_TRUE(WaitUntil([&] { return IdOf(run.program.Focus()) == ACTION_LIST; }));
    // STAND's actions all end in STAND: each plays, and the list stays.
    const int count = ListCount(panel);
    ASSERT_GT(count, 3);
    Commands expected = robot.Sent();
    const int posture = Selected(panel);
    ASSERT_EQ(posture, 1);
    // The first Down makes the list's caret item current (where the caret rests with nothing
    // selected is the list's own affair); from there each key moves as it says.
    run.program.KeyToFocus(VK_DOWN);
    ASSERT_TRUE(WaitUntil([&] { return robot.Sent().size() > expected.size(); }));
    const int first = ListCurrent(panel);
    ASSERT_GE(first, 0);
    expected.push_back(std::string("PLAY ACTION ") + GetAction(RowOf(panel, first)).name);
    EXPECT_EQ(robot.Sent(), expected);
    struct ListStep {
        UINT key;
        int item;
    };
    const ListStep listSteps[] = {{VK_DOWN, first + 1},
                                  {VK_DOWN, first + 2},
                                  {VK_UP, first + 1},
                                  {VK_END, count - 1},
                                  {VK_HOME, 0}};
    for (const ListStep& s : listSteps) {
        const std::string name = GetAction(RowOf(panel, s.item)).name;
        run.program.KeyToFocus(s.key);
        expected.push_back(std::string("PLAY ACTION ") + name);
        EXPECT_EQ(WaitSent(robot, expected.size()), expected.back()) << "key " << s.key;
        EXPECT_EQ(Selected(panel), posture) << "a plain action moved the posture";
        EXPECT_EQ(ListCurrent(panel), s.item);
    }
    EXPECT_NE(run.Quit(panel), -1);
}

TEST(Panel, BrowserByMouseFollowsAPostureChange) {
    PanelRun run;
    SimProcess robot(run.work, "127.0.18.4");
    ASSERT_TRUE(robot.Listening());
    HWND panel = run.OpenPanel("127.0.18.4");
    ASSERT_TRUE(panel);
    // Open the start-posture box with the mouse and pick STANDB (index 4) from its list.
    HWND combo = Item(panel, START_POSTURE);
    RECT r{};
    ::GetClientRect(combo, &r);
    MouseClick(combo, r.right - 4, r.bottom / 2);
    ASSERT_TRUE(WaitUntil([&] { return Send(combo, CB_GETDROPPEDSTATE) == TRUE; }, 3000))
        << "the box did not drop down";
    // The dropped-down part is a window of its own on top of everything.
    std::vector<HWND> lists = run.program.TopWindows("ComboLBox");
    ASSERT_EQ(lists.size(), 1u);
    HWND dropped = lists[0];
    const int height = static_cast<int>(Send(dropped, LB_GETITEMHEIGHT, 0));
    const int top = static_cast<int>(Send(dropped, LB_GETTOPINDEX));
    MouseClick(dropped, 10, (4 - top) * height + height / 2);
    ASSERT_TRUE(WaitUntil([&] { return Selected(panel) == 4; }, 3000))
        << "posture " << Selected(panel);
    ASSERT_TRUE(WaitUntil([&] { return ListCount(panel) == RowsFrom(4); }, 3000));

    // Click the item that leaves the robot in STANDF.
    const std::string target = "L_CONTACT.M_FRONT.S_PICKUP.standb";
    int item = -1;
    for (int i = 0; i < ListCount(panel); ++i)
        if (GetAction(RowOf(panel, i)).name == target)
            item = i;
    ASSERT_GE(item, 0) << "no item " << target;
    ASSERT_EQ(GetAction(RowOf(panel, item)).toPosture, 5);
    HWND list = Item(panel, ACTION_LIST);
    Send(list, LB_SETTOPINDEX, item);
    const int rowHeight = static_cast<int>(Send(list, LB_GETITEMHEIGHT, 0));
    const int first = static_cast<int>(Send(list, LB_GETTOPINDEX));
    MouseClick(list, 20, (item - first) * rowHeight + rowHeight / 2);
    EXPECT_EQ(WaitSent(robot, 1), "PLAY ACTION " + target);
    EXPECT_TRUE(WaitUntil([&] { return Selected(panel) == 5; }, 3000))
        << "posture " << Selected(panel) << " after the posture change";
    EXPECT_TRUE(WaitUntil([&] { return ListCount(panel) == RowsFrom(5); }, 3000));
    EXPECT_EQ(ListCurrent(panel), -1);
    EXPECT_NE(run.Quit(panel), -1);
}

TEST(Panel, StatusFieldsAfterOneCycle) {
    PanelRun run;
    SimProcess robot(run.work, "127.0.18.5");
    ASSERT_TRUE(robot.Listening());
    HWND panel = run.OpenPanel("127.0.18.5");
    ASSERT_TRUE(panel);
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
