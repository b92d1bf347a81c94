// A paint context for a window's OnPaint: valid while the window is being painted.
#pragma once

#include "platform/Wnd.h"

class CPaintDCImpl;

class CPaintDC {
public:
    explicit CPaintDC(CWnd* pWnd);
    ~CPaintDC();
    CPaintDC(const CPaintDC&) = delete;
    CPaintDC& operator=(const CPaintDC&) = delete;

    // Draws the icon at its standard size, its top-left corner at (x, y).
    bool DrawIcon(int x, int y, HICON hIcon);
    // What SendMessage(WM_ICONERASEBKGND, ...) takes to name this context.
    std::uintptr_t GetSafeHdc() const;

private:
    CPaintDCImpl* m_pImpl;
};
