// Window timers on Win32's own WM_TIMER: a handler that runs a message loop of its own (as a
// message box does) gets no tick inside it, and is owed exactly one afterwards.
#include "platform/win32/Win32.h"

#include <gtest/gtest.h>

#include "platform/Dialog.h"
#include "res/Resource.h"

namespace {

constexpr unsigned TIMER_ID = 1;
constexpr unsigned PERIOD_MS = 10;
// Long enough for several expirations to fall while the first tick's handler runs.
constexpr DWORD NESTED_LOOP_MS = 100;
// A bound on waiting for ticks, so that a broken timer fails instead of hanging.
constexpr DWORD WAIT_LIMIT_MS = 5000;

void PumpFor(DWORD ms) {
    const DWORD start = ::GetTickCount();
    while (::GetTickCount() - start < ms) {
        MSG msg;
        while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
        ::Sleep(1);
    }
}

class SlowTicks : public CDialog {
public:
    SlowTicks() : CDialog(IDD_SEARCHING_DIALOG) {}
    int ticks = 0;
    int depth = 0;
    int deepest = 0;

protected:
    void OnTimer(unsigned) override {
        ++ticks;
        deepest = std::max(deepest, ++depth);
        if (ticks == 1)
            PumpFor(NESTED_LOOP_MS);
        --depth;
    }
};

TEST(WindowTimer, NoTickInsideAHandlerAndOneOwedAfterIt) {
    SlowTicks dlg;
    ASSERT_TRUE(dlg.Create(IDD_SEARCHING_DIALOG));
    ASSERT_EQ(dlg.SetTimer(TIMER_ID, PERIOD_MS), TIMER_ID);

    const DWORD start = ::GetTickCount();
    while (dlg.ticks < 1 && ::GetTickCount() - start < WAIT_LIMIT_MS)
        PumpFor(1);
    ASSERT_EQ(dlg.ticks, 1) << "the first tick's handler runs its own loop and returns";
    EXPECT_EQ(dlg.deepest, 1);
    // The period back to normal after the owed tick: ticks go on.
    while (dlg.ticks < 3 && ::GetTickCount() - start < WAIT_LIMIT_MS)
        PumpFor(1);
    EXPECT_GE(dlg.ticks, 3);
    EXPECT_EQ(dlg.deepest, 1);

    EXPECT_TRUE(dlg.KillTimer(TIMER_ID));
    const int ticks = dlg.ticks;
    PumpFor(5 * PERIOD_MS);
    EXPECT_EQ(dlg.ticks, ticks) << "no tick after KillTimer";
}

} // namespace
