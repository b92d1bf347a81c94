// The control panel's keyboard and mouse under wine: the frame, Tab, Enter, Escape and the close
// request, and the action browser by keyboard and by mouse. These read the keyboard focus or
// drop a list down, which a window of another test taking the activation would undo, so they
// run one at a time.
#include "catalogue/Catalogue.h"
#include "tests/win32e2e/PanelRun.h"

#include <gtest/gtest.h>

using namespace e2e;

namespace {

TEST(Panel, FixedFrameAndKeysThatLeaveItOpen) {
    OpenedPanel opened("127.0.18.2");
    ASSERT_TRUE(opened.Ready());
    auto& [run, robot, panel] = opened;
    const LONG style = ::GetWindowLongA(panel, GWL_STYLE);
    EXPECT_EQ(style & WS_CAPTION, WS_CAPTION);
    EXPECT_FALSE(style & WS_SYSMENU) << "a close box";
    EXPECT_FALSE(style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX)) << "a minimise or maximise box";
    EXPECT_FALSE(style & WS_THICKFRAME) << "a resizable frame";

    // The focus starts in the action list; Tab goes to the start-posture box and back.
    ASSERT_TRUE(WaitUntil([&] { return IdOf(run.program.Focus()) == IDC_ACTION_LIST; }))
        << "focus on " << IdOf(run.program.Focus());
    for (int next : {IDC_START_POSTURE, IDC_ACTION_LIST, IDC_START_POSTURE, IDC_ACTION_LIST}) {
        run.program.KeyToFocus(VK_TAB);
        EXPECT_TRUE(WaitUntil([&] { return IdOf(run.program.Focus()) == next; }))
            << "after Tab the focus is on " << IdOf(run.program.Focus());
    }
    // Shift+Tab goes the same two stops the other way.
    for (int next : {IDC_START_POSTURE, IDC_ACTION_LIST}) {
        ASSERT_TRUE(run.program.ShiftTabToFocus());
        EXPECT_TRUE(WaitUntil([&] { return IdOf(run.program.Focus()) == next; }))
            << "after Shift+Tab the focus is on " << IdOf(run.program.Focus());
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
    ::GetClientRect(Item(panel, IDC_WALK_BACKWARD), &r);
    MouseClick(Item(panel, IDC_WALK_BACKWARD), r.right / 2, r.bottom / 2);
    EXPECT_TRUE(WaitUntil([&] { return IdOf(run.program.Focus()) == IDC_WALK_BACKWARD; }));
    run.program.KeyToFocus(VK_RETURN);
    ASSERT_TRUE(Settled(robot, panel));
    EXPECT_EQ(robot.Sent(), (Commands{"PLAY:ACTION:STOP_WALK", "RUN", "PLAY:ACTION:WALK:-180:10000",
                                      "PLAY:ACTION:WALK:-180:10000", "RUN"}));
    EXPECT_NE(run.Quit(panel), -1);
}

TEST(Panel, BrowserByKeyboard) {
    OpenedPanel opened("127.0.18.3");
    ASSERT_TRUE(opened.Ready());
    auto& [run, robot, panel] = opened;
    EXPECT_EQ(Selected(panel), -1);
    EXPECT_EQ(Send(Item(panel, IDC_START_POSTURE), CB_GETCOUNT), POSTURE_COUNT);
    EXPECT_EQ(ListCount(panel), 0);
    ASSERT_TRUE(WaitUntil([&] { return IdOf(run.program.Focus()) == IDC_ACTION_LIST; }));
    run.program.KeyToFocus(VK_TAB);
    ASSERT_TRUE(WaitUntil([&] { return IdOf(run.program.Focus()) == IDC_START_POSTURE; }));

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
        EXPECT_TRUE(WaitUntil([&] { return Selected(panel) == s.posture; }))
            << "key " << s.key << ": posture " << Selected(panel) << ", expected " << s.posture;
        EXPECT_TRUE(WaitUntil([&] { return ListCount(panel) == RowsFrom(s.posture); }))
            << "posture " << s.posture << " lists " << ListCount(panel);
    }
    EXPECT_TRUE(Settled(robot, panel));
    EXPECT_EQ(robot.Sent(), Commands{"RUN"}) << "choosing postures played something";

    // Back in the list: arrows, Home, End and a letter each play the item they make current.
    run.program.KeyToFocus(VK_TAB);
    ASSERT_TRUE(WaitUntil([&] { return IdOf(run.program.Focus()) == IDC_ACTION_LIST; }));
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
    OpenedPanel opened("127.0.18.4");
    ASSERT_TRUE(opened.Ready());
    auto& [run, robot, panel] = opened;
    // Open the start-posture box with the mouse and pick STANDB (index 4) from its list.
    HWND combo = Item(panel, IDC_START_POSTURE);
    RECT r{};
    ::GetClientRect(combo, &r);
    MouseClick(combo, r.right - 4, r.bottom / 2);
    ASSERT_TRUE(WaitUntil([&] { return Send(combo, CB_GETDROPPEDSTATE) == TRUE; }))
        << "the box did not drop down";
    // The dropped-down part is a window of its own on top of everything.
    std::vector<HWND> lists = run.program.TopWindows("ComboLBox");
    ASSERT_EQ(lists.size(), 1u);
    HWND dropped = lists[0];
    const int height = static_cast<int>(Send(dropped, LB_GETITEMHEIGHT, 0));
    const int top = static_cast<int>(Send(dropped, LB_GETTOPINDEX));
    MouseClick(dropped, 10, (4 - top) * height + height / 2);
    ASSERT_TRUE(WaitUntil([&] { return Selected(panel) == 4; })) << "posture " << Selected(panel);
    ASSERT_TRUE(WaitUntil([&] { return ListCount(panel) == RowsFrom(4); }));

    // Click the item that leaves the robot in STANDF.
    const std::string target = "L_CONTACT.M_FRONT.S_PICKUP.standb";
    int item = -1;
    for (int i = 0; i < ListCount(panel); ++i)
        if (GetAction(RowOf(panel, i)).name == target)
            item = i;
    ASSERT_GE(item, 0) << "no item " << target;
    ASSERT_EQ(GetAction(RowOf(panel, item)).toPosture, 5);
    HWND list = Item(panel, IDC_ACTION_LIST);
    Send(list, LB_SETTOPINDEX, item);
    const int rowHeight = static_cast<int>(Send(list, LB_GETITEMHEIGHT, 0));
    const int first = static_cast<int>(Send(list, LB_GETTOPINDEX));
    MouseClick(list, 20, (item - first) * rowHeight + rowHeight / 2);
    EXPECT_EQ(WaitSent(robot, 1), "PLAY ACTION " + target);
    EXPECT_TRUE(WaitUntil([&] { return Selected(panel) == 5; }))
        << "posture " << Selected(panel) << " after the posture change";
    EXPECT_TRUE(WaitUntil([&] { return ListCount(panel) == RowsFrom(5); }));
    EXPECT_EQ(ListCurrent(panel), -1);
    EXPECT_NE(run.Quit(panel), -1);
}

} // namespace
