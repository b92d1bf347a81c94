// The panel's action list on the screen after a refill made with its painting held: every row
// in view drawn with its text, and the scroll bar that the new items need.
#include "platform/win32/Win32.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/win32/Win32Window.h"
#include "tests/win32/PanelWindow.h"

namespace {

void PumpMessages() {
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
}

// How many pixels of each item row of the list's client area, as it stands in the window,
// are in the text colour.
std::vector<int> InkPerRow(HWND list) {
    RECT client{};
    ::GetClientRect(list, &client);
    const int width = client.right, height = client.bottom;
    HDC window = ::GetDC(list);
    HDC memory = ::CreateCompatibleDC(window);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height; // top row first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = ::CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = ::SelectObject(memory, bitmap);
    ::BitBlt(memory, 0, 0, width, height, window, 0, 0, SRCCOPY);
    ::GdiFlush();
    const COLORREF text = ::GetSysColor(COLOR_WINDOWTEXT);
    const DWORD ink = (GetRValue(text) << 16) | (GetGValue(text) << 8) | GetBValue(text);
    const int rowHeight = static_cast<int>(::SendMessageW(list, LB_GETITEMHEIGHT, 0, 0));
    std::vector<int> rows(rowHeight > 0 ? static_cast<size_t>(height / rowHeight) : 0);
    const auto* pixels = static_cast<const DWORD*>(bits);
    for (size_t r = 0; r < rows.size(); ++r)
        for (int y = static_cast<int>(r) * rowHeight; y < static_cast<int>(r + 1) * rowHeight; ++y)
            for (int x = 0; x < width; ++x)
                rows[r] += (pixels[static_cast<size_t>(y) * width + x] & 0xFFFFFF) == ink;
    ::SelectObject(memory, old);
    ::DeleteObject(bitmap);
    ::DeleteDC(memory);
    ::ReleaseDC(list, window);
    return rows;
}

TEST(ListPaint, ARefillOnTheScreenShowsEveryRowInViewAndTheScrollBar) {
    PanelWindow panel;
    ASSERT_TRUE(panel.made);
    auto& [dlg, box, list, browser, made] = panel;
    dlg.ShowWindow(SW_SHOW);
    dlg.UpdateWindow();
    PumpMessages();
    HWND lb = HandleOf(list);
    // The focus, with its dotted frame round the list's first row, goes to the box.
    ::SetFocus(HandleOf(box));
    PumpMessages();
    for (const std::vector<int>& rows = InkPerRow(lb); int ink : rows)
        ASSERT_EQ(ink, 0) << "the empty list shows text";

    // The longest list, filled while the list is on the screen, then one for another posture.
    for (const int posture : {static_cast<int>(POSTURE_ANY), static_cast<int>(POSTURE_SIT)}) {
        SCOPED_TRACE(testing::Message() << "posture " << GetPostureName(posture));
        browser.SelectPosture(posture);
        PumpMessages();
        const std::vector<int> rows = InkPerRow(lb);
        ASSERT_GT(rows.size(), 5u);
        const int shown = std::min(static_cast<int>(rows.size()), list.GetCount());
        for (int i = 0; i < shown; ++i)
            EXPECT_GT(rows[i], 20) << "row " << i << " \"" << list.GetText(i) << "\" drawn blank";
        if (list.GetCount() <= static_cast<int>(rows.size()))
            continue;
        SCROLLINFO scroll{};
        scroll.cbSize = sizeof scroll;
        scroll.fMask = SIF_RANGE | SIF_PAGE;
        ASSERT_TRUE(::GetScrollInfo(lb, SB_VERT, &scroll));
        EXPECT_EQ(scroll.nMax + 1, list.GetCount());
        EXPECT_TRUE(::GetWindowLongW(lb, GWL_STYLE) & WS_VSCROLL) << "no scroll bar";
    }
}

} // namespace
