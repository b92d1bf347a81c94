// Icon 100: a real icon resource of the program, loaded at the large and the small size,
// given to the window as both its icons and handed out as the drag icon.
#include "platform/win32/Win32.h"

#include <gtest/gtest.h>

#include "platform/Dialog.h"
#include "platform/WinApp.h"
#include "platform/win32/Win32Window.h"
#include "res/ControlPanelIds.h"

namespace {

// GetIconInfo gives the caller its own copies of the icon's bitmaps, so both are deleted here once
// measured. A monochrome icon has no colour bitmap, and then the mask gives the width. A failed
// query returns 0, which matches no system icon size, so the caller's comparison fails.
int IconWidth(NativeHICON icon) {
    ICONINFO info{};
    if (!::GetIconInfo(icon, &info))
        return 0;
    BITMAP bitmap{};
    ::GetObjectW(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof bitmap, &bitmap);
    if (info.hbmColor)
        ::DeleteObject(info.hbmColor);
    ::DeleteObject(info.hbmMask);
    return bitmap.bmWidth;
}

class IconWindow : public CDialog {
public:
    explicit IconWindow(HICON icon) : CDialog(IDD_CONTROL_PANEL), m_icon(icon) {}

protected:
    HCURSOR OnQueryDragIcon() override { return m_icon; }

private:
    HICON m_icon;
};

TEST(ProgramIcon, TheProgramCarriesIcon100AsAnIconResource) {
    // Mapped as a data file, the program can be searched for resources without any of its code
    // running.
    HMODULE program =
        ::LoadLibraryExW(win32::Wide(ROXU_PANEL_EXE).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_TRUE(program) << ROXU_PANEL_EXE;
    EXPECT_TRUE(::FindResourceW(program, MAKEINTRESOURCEW(IDI_ROBOT), MAKEINTRESOURCEW(14)))
        << "RT_GROUP_ICON 100";
    ::FreeLibrary(program);
}

TEST(ProgramIcon, LoadedAtBothSizesSetOnTheWindowAndGivenAsDragIcon) {
    CWinApp app("roxu-panel");
    HICON icon = app.LoadIcon(IDI_ROBOT);
    ASSERT_TRUE(icon);
    // A second load must return the same pointer, because the checks below compare icons by
    // pointer.
    EXPECT_EQ(app.LoadIcon(IDI_ROBOT), icon) << "one shared icon";
    EXPECT_FALSE(app.LoadIcon(IDI_ROBOT + 1));
    EXPECT_EQ(IconWidth(icon->large), ::GetSystemMetrics(SM_CXICON));
    EXPECT_EQ(IconWidth(icon->small), ::GetSystemMetrics(SM_CXSMICON));

    IconWindow dlg(icon);
    ASSERT_TRUE(dlg.Create(IDD_CONTROL_PANEL));
    HWND hwnd = HandleOf(dlg);
    // SetIcon returns the icon it replaces, and the two sizes are separate slots: the small one is
    // still empty after the large one is set, so both first calls return null.
    EXPECT_EQ(dlg.SetIcon(icon, true), nullptr);
    EXPECT_EQ(dlg.SetIcon(icon, false), nullptr);
    EXPECT_EQ(dlg.SetIcon(icon, true), icon) << "the icon it had before";
    EXPECT_EQ(::SendMessageW(hwnd, WM_GETICON, ICON_BIG, 0),
              reinterpret_cast<LRESULT>(icon->large));
    EXPECT_EQ(::SendMessageW(hwnd, WM_GETICON, ICON_SMALL, 0),
              reinterpret_cast<LRESULT>(icon->small));
    EXPECT_EQ(::SendMessageW(hwnd, WM_QUERYDRAGICON, 0, 0), reinterpret_cast<LRESULT>(icon->large));
}

} // namespace
