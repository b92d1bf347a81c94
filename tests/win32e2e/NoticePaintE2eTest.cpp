// The searching notice of the real program under wine, read from the screen while the program
// blocks in the link. Run alone: other tests' windows would stand on the same spot of the screen.
#include "tests/win32e2e/PanelRun.h"

#include <gtest/gtest.h>

using namespace e2e;

namespace {

unsigned ScreenColour(int sysColour) {
    const COLORREF c = ::GetSysColor(sysColour);
    return (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
}

bool Responds(HWND w, UINT limitMs) {
    DWORD_PTR ignored = 0;
    return ::SendMessageTimeoutA(w, WM_NULL, 0, 0, SMTO_NORMAL, limitMs, &ignored) != 0;
}

// Connect to address and follow the notice until it goes; what the notice looked like.
struct NoticeSeen {
    bool shown = false;
    bool blocked = false; // the program did not answer while the notice stood
    int textPixels = 0, strayPixels = 0;
};

NoticeSeen ConnectAndWatchNotice(PanelRun& run, const std::string& address) {
    NoticeSeen seen;
    HWND dialog = run.StartToAddressDialog();
    if (!dialog)
        return seen;
    run.Connect(dialog, BoxesOf(address));
    HWND notice = nullptr;
    seen.shown = WaitUntil([&] { return (notice = run.FindNotice()) != nullptr; });
    if (!seen.shown)
        return seen;
    // The program blocks in the link from here on; nothing it does now paints the notice.
    seen.blocked = !Responds(notice, 300);
    const RECT client = ClientRectOnScreen(notice);
    const RECT text = WindowRect(Children(notice).front());
    const Pixels px = CaptureScreen(client);
    const unsigned face = ScreenColour(COLOR_BTNFACE), ink = ScreenColour(COLOR_BTNTEXT);
    for (int y = 0; y < px.height; ++y)
        for (int x = 0; x < px.width; ++x) {
            const POINT at{client.left + x, client.top + y};
            const unsigned v = px.At(x, y);
            if (::PtInRect(&text, at))
                seen.textPixels += v == ink;
            else
                seen.strayPixels += v != face;
        }
    return seen;
}

TEST(NoticePaint, PaintedBeforeTheLinkBlocksAndGoneBeforeThePanel) {
    PanelRun run;
    SimProcess robot(run.work, "127.0.19.11", {"--delay", "1500"});
    ASSERT_TRUE(robot.Listening());
    const NoticeSeen seen = ConnectAndWatchNotice(run, "127.0.19.11");
    ASSERT_TRUE(seen.shown) << "no notice";
    EXPECT_TRUE(seen.blocked) << "the program answered while it should be opening the link";
    // "Searching for ROXU..." in the text colour inside the text's place, the face colour
    // everywhere else: a notice left unpainted shows neither.
    EXPECT_GT(seen.textPixels, 60);
    EXPECT_EQ(seen.strayPixels, 0);
    HWND panel = run.program.WaitFor(PANEL_CAPTION);
    ASSERT_TRUE(panel);
    EXPECT_FALSE(run.FindNotice()) << "the notice is still there beside the panel";
    EXPECT_NE(run.Quit(panel), -1);
}

} // namespace
