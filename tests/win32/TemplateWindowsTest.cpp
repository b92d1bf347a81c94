// Real windows made from the program's template tables: every control where the table puts
// it, in the template font's dialog units, in tab order; the list's own sorting; the default
// button following the focus.
#include "platform/win32/Win32.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <vector>

#include "catalogue/ActionBrowser.h"
#include "platform/ComboBox.h"
#include "platform/CompareItemTexts.h"
#include "platform/Dialog.h"
#include "platform/DialogTemplate.h"
#include "platform/ListBox.h"
#include "platform/win32/Win32Window.h"
#include "res/ControlPanelIds.h"
#include "res/Resource.h"
#include "tests/win32/PanelWindow.h"

namespace {

const wchar_t* ClassNameOf(ControlKind kind) {
    switch (kind) {
    case ControlKind::Button:
        return L"Button";
    case ControlKind::Edit:
        return L"Edit";
    case ControlKind::Static:
        return L"Static";
    case ControlKind::ListBox:
        return L"ListBox";
    case ControlKind::ComboBox:
        return L"ComboBox";
    }
    return L"";
}

std::wstring ClassOf(HWND hwnd) {
    wchar_t name[64] = {};
    ::GetClassNameW(hwnd, name, static_cast<int>(std::size(name)));
    return name;
}

// The rectangle of a template's dialog units in the dialog's pixels. The dialog manager
// converts the position and the size, each on its own, and adds them.
RECT Pixels(HWND dlg, int x, int y, int cx, int cy) {
    RECT r{x, y, cx, cy};
    ::MapDialogRect(dlg, &r);
    return RECT{r.left, r.top, r.left + r.right, r.top + r.bottom};
}

// What the controls make of their template style: the border of an edit box or a list box
// becomes its sunken client edge, a list shows its scroll bar only when it needs one, and a
// combo box's scroll bar belongs to its drop-down list.
bool BorderBecomesEdge(const DialogControl& c) {
    return (c.kind == ControlKind::Edit || c.kind == ControlKind::ListBox) && (c.style & WS_BORDER);
}
unsigned long StyleKept(const DialogControl& c) {
    unsigned long style = c.style;
    if (BorderBecomesEdge(c))
        style &= ~WS_BORDER;
    if (c.kind == ControlKind::ListBox || c.kind == ControlKind::ComboBox)
        style &= ~WS_VSCROLL;
    return style;
}

RECT ClientRectOf(HWND control) {
    RECT r{};
    ::GetWindowRect(control, &r);
    ::MapWindowPoints(nullptr, ::GetParent(control), reinterpret_cast<POINT*>(&r), 2);
    return r;
}

class TemplateWindows : public ::testing::TestWithParam<unsigned> {};

TEST_P(TemplateWindows, ControlsStandWhereTheTableSaysInTabOrder) {
    const DialogTemplate* t = FindDialogTemplate(GetParam());
    ASSERT_TRUE(t);
    CDialog dlg(t->id);
    ASSERT_TRUE(dlg.Create(t->id));
    HWND hwnd = HandleOf(dlg);
    ASSERT_TRUE(hwnd);

    // The window: its caption, its frame, the client area in dialog units, the font.
    EXPECT_EQ(dlg.GetWindowText(), t->caption ? t->caption : "");
    const LONG style = ::GetWindowLongW(hwnd, GWL_STYLE);
    EXPECT_EQ((style & WS_CAPTION) == WS_CAPTION, (t->style & WS_CAPTION) == WS_CAPTION);
    EXPECT_EQ((style & WS_SYSMENU) != 0, (t->style & WS_SYSMENU) != 0);
    EXPECT_EQ(style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_THICKFRAME), 0);
    RECT client{};
    ::GetClientRect(hwnd, &client);
    const RECT size = Pixels(hwnd, 0, 0, t->cx, t->cy);
    EXPECT_EQ(client.right, size.right);
    EXPECT_EQ(client.bottom, size.bottom);
    LOGFONTW font{};
    ASSERT_TRUE(::GetObjectW(reinterpret_cast<HFONT>(::SendMessageW(hwnd, WM_GETFONT, 0, 0)),
                             sizeof font, &font));
    EXPECT_EQ(win32::Utf8(font.lfFaceName), t->fontName);

    // The controls, in template order, which is the order of the child windows.
    HWND child = ::GetWindow(hwnd, GW_CHILD);
    std::vector<HWND> tabStops;
    for (int i = 0; i < t->controlCount; ++i, child = ::GetWindow(child, GW_HWNDNEXT)) {
        const DialogControl& c = t->controls[i];
        SCOPED_TRACE(testing::Message()
                     << "control " << i << " \"" << (c.text ? c.text : "") << "\"");
        ASSERT_TRUE(child);
        EXPECT_EQ(static_cast<int>(::GetDlgCtrlID(child)), c.id);
        EXPECT_EQ(ClassOf(child), ClassNameOf(c.kind));
        const unsigned long kept = StyleKept(c);
        EXPECT_EQ(static_cast<unsigned long>(::GetWindowLongW(child, GWL_STYLE)) & kept, kept);
        if (BorderBecomesEdge(c)) {
            EXPECT_TRUE(::GetWindowLongW(child, GWL_EXSTYLE) & WS_EX_CLIENTEDGE);
        }
        if (c.kind != ControlKind::ListBox && c.kind != ControlKind::ComboBox) {
            EXPECT_EQ(win32::TextOfWindow(child), c.text ? c.text : "");
        }
        const RECT want = Pixels(hwnd, c.x, c.y, c.cx, c.cy);
        const RECT got = ClientRectOf(child);
        EXPECT_EQ(got.left, want.left);
        EXPECT_EQ(got.top, want.top);
        EXPECT_EQ(got.right, want.right);
        // A combo box's template height includes its dropped-down list.
        if (c.kind != ControlKind::ComboBox) {
            EXPECT_EQ(got.bottom, want.bottom);
        }
        if (c.style & WS_TABSTOP)
            tabStops.push_back(child);
    }
    EXPECT_FALSE(child) << "more windows than the table has controls";

    // Tab goes round the tab stops in template order.
    for (size_t i = 0; i < tabStops.size(); ++i) {
        EXPECT_EQ(::GetNextDlgTabItem(hwnd, tabStops[i], FALSE),
                  tabStops[(i + 1) % tabStops.size()]);
    }

    // A window made from a template opens centred in the work area.
    RECT area{}, frame{};
    ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
    ::GetWindowRect(hwnd, &frame);
    EXPECT_LE(std::abs((frame.left + frame.right) - (area.left + area.right)), 1);
    EXPECT_LE(std::abs((frame.top + frame.bottom) - (area.top + area.bottom)), 1);
}

INSTANTIATE_TEST_SUITE_P(AllTemplates, TemplateWindows,
                         ::testing::Values(IDD_ADDRESS_DIALOG, IDD_SEARCHING_DIALOG,
                                           static_cast<unsigned>(IDD_CONTROL_PANEL)));

// The action list is sorted by the list box itself; its order must be the one the program
// describes for its items, for every posture's list.
TEST(PanelList, TheListBoxSortsEveryPosturesActionsInTheProgramsOrder) {
    PanelWindow panel;
    ASSERT_TRUE(panel.made);
    auto& [dlg, box, list, browser, made] = panel;
    ASSERT_EQ(box.GetCount(), POSTURE_COUNT);
    EXPECT_EQ(box.GetCurSel(), CB_ERR);
    EXPECT_EQ(box.GetLBText(0), GetPostureName(0));

    int listed = 0;
    for (int posture = 0; posture < POSTURE_COUNT; ++posture) {
        browser.SelectPosture(posture);
        ASSERT_EQ(box.GetCurSel(), posture);
        EXPECT_EQ(list.GetCurSel(), LB_ERR);
        std::vector<std::string> texts;
        for (int i = 0; i < list.GetCount(); ++i) {
            texts.push_back(list.GetText(i));
            // Each item still carries the row its text was made from.
            char text[ITEM_TEXT_SIZE];
            BuildItemText(text, GetAction(static_cast<int>(list.GetItemData(i))), posture);
            EXPECT_EQ(texts.back(), text);
        }
        std::vector<std::string> sorted = texts;
        std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) {
            return CompareItemTexts(a.c_str(), b.c_str()) < 0;
        });
        EXPECT_EQ(texts, sorted) << "posture " << GetPostureName(posture);
        listed += list.GetCount();
    }
    EXPECT_EQ(listed, ACTION_COUNT);
}

// wine's dialog manager leaves the default on the template's button when another push button
// takes the focus; the dialog moves it, so that Enter presses the focused button.
TEST(DefaultButton, FollowsTheFocusedPushButtonAndComesBack) {
    CDialog dlg(IDD_CONTROL_PANEL);
    ASSERT_TRUE(dlg.Create(IDD_CONTROL_PANEL));
    HWND hwnd = HandleOf(dlg);
    dlg.ShowWindow(SW_SHOW);
    ::SetForegroundWindow(hwnd);
    auto defaultId = [hwnd] { return LOWORD(::SendMessageW(hwnd, DM_GETDEFID, 0, 0)); };
    EXPECT_EQ(defaultId(), IDC_WALK_STOP);

    const int steps[][2] = {
        {IDC_WALK_FORWARD_LEFT, IDC_WALK_FORWARD_LEFT},
        {IDC_ACTION_LIST, IDC_WALK_STOP},
        {IDC_QUIT, IDC_QUIT},
        {IDC_START_POSTURE, IDC_WALK_STOP},
    };
    for (const auto& step : steps) {
        ::SetFocus(::GetDlgItem(hwnd, step[0]));
        EXPECT_EQ(defaultId(), step[1]) << "focus on " << step[0];
    }
}

} // namespace
