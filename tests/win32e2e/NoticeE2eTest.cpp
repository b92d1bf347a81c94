// The searching notice of the real program under wine: there while the program opens the link,
// and gone before whatever comes next.
#include "tests/win32e2e/PanelRun.h"

#include <gtest/gtest.h>

using namespace e2e;

namespace {

// Each test delays the simulated robot's answer so that the notice stands long enough for polling
// to find it, then waits for the window that follows and looks for the notice again. The robot
// must be listening before the program connects.
TEST(Notice, ShownWhileTheLinkBlocksAndGoneBeforeThePanel) {
    PanelRun run;
    SimProcess robot(run.work, "127.0.19.1", {"--delay", "1500"});
    ASSERT_TRUE(robot.Listening());
    HWND dialog = run.StartToAddressDialog();
    ASSERT_TRUE(dialog);
    run.Connect(dialog, BoxesOf("127.0.19.1"));
    HWND notice = nullptr;
    ASSERT_TRUE(WaitUntil([&] { return (notice = run.FindNotice()) != nullptr; }));
    EXPECT_FALSE(::GetWindowLongA(notice, GWL_STYLE) & WS_SYSMENU);
    HWND panel = run.program.WaitFor(PANEL_CAPTION);
    ASSERT_TRUE(panel);
    // Looked up once, without waiting: a notice that goes only some time after the panel appears
    // must fail here.
    EXPECT_FALSE(run.FindNotice()) << "the notice is still there beside the panel";
    EXPECT_NE(run.Quit(panel), -1);
}

TEST(Notice, GoneBeforeMessage8) {
    PanelRun run;
    SimProcess robot(run.work, "127.0.19.2", {"--model", "5", "--delay", "1000"});
    ASSERT_TRUE(robot.Listening());
    HWND dialog = run.StartToAddressDialog();
    ASSERT_TRUE(dialog);
    run.Connect(dialog, BoxesOf("127.0.19.2"));
    ASSERT_TRUE(WaitUntil([&] { return run.FindNotice() != nullptr; }));
    HWND box = run.WaitMessageBox(30000);
    ASSERT_TRUE(box);
    EXPECT_FALSE(run.FindNotice()) << "the notice is still there beside message 8";
    // No panel came up, so there is no Quit to press; closing the box has to end the program.
    ASSERT_TRUE(CloseMessageBox(box));
    EXPECT_NE(run.program.WaitExit(), -1);
}

} // namespace
