// A window of the program, as the program's code sees it; the toolkit backend owns the real one.
#pragma once

#include <cstdint>
#include <string>

#include "platform/Rect.h"

#ifndef SW_HIDE
constexpr int SW_HIDE = 0;
#endif
#ifndef SW_SHOW
constexpr int SW_SHOW = 5;
#endif

// The OK and Cancel commands, and the results they end a dialog or message box with.
#ifndef IDOK
constexpr int IDOK = 1;
#endif
#ifndef IDCANCEL
constexpr int IDCANCEL = 2;
#endif

// Notification codes of control notices, as Windows numbers them.
#ifndef BN_CLICKED
constexpr unsigned BN_CLICKED = 0;
#endif
#ifndef CBN_SELCHANGE
constexpr unsigned CBN_SELCHANGE = 1;
#endif
#ifndef LBN_SELCHANGE
constexpr unsigned LBN_SELCHANGE = 1;
#endif

// The one window message the program sends itself: erase the background under the icon
// of a minimised window, with the paint context as wParam.
#ifndef WM_ICONERASEBKGND
constexpr unsigned WM_ICONERASEBKGND = 0x0027;
#endif

// An icon: a shared resource icon of the program, never destroyed by it.
struct IconHandle;
using HICON = IconHandle*;
using HCURSOR = HICON;

class CWndImpl; // the backend's side of a window

class CWnd {
public:
    CWnd();
    virtual ~CWnd();
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;

    // Whether the window exists (between creation and destruction). A control bound to a
    // dialog stops existing with the dialog.
    bool IsWindow() const;

    void ShowWindow(int nCmdShow);
    // Paints the window now, without waiting for the event queue.
    void UpdateWindow();
    // false holds the window's painting while many changes are made to it; true resumes it and
    // repaints the window whole, its scroll bar included, once.
    void SetRedraw(bool redraw = true);
    virtual bool DestroyWindow();
    void CenterWindow();
    bool IsIconic() const;
    void GetClientRect(CRect* rect) const;

    void SetWindowText(const char* text);
    std::string GetWindowText() const;
    // Text of the child control with that id; nothing happens, or "" is read, without one.
    void SetDlgItemText(int id, const char* text);
    std::string GetDlgItemText(int id) const;

    // Makes this object stand for the control with that id in pParent (a dialog's
    // template control); false when there is none.
    bool SubclassDlgItem(int id, CWnd* pParent);

    // The window's icons. Returns the icon it had before.
    HICON SetIcon(HICON hIcon, bool bBigIcon);

    // A periodic timer that calls OnTimer(nIDEvent) every nElapse ms. Ticks do not pile up:
    // while OnTimer runs no other tick of the window starts, and the expirations that fell
    // meanwhile give at most one more tick, after the input that waited. Returns nIDEvent,
    // or 0 without a window. A timer ends with KillTimer or with the window.
    unsigned SetTimer(unsigned nIDEvent, unsigned nElapse);
    bool KillTimer(unsigned nIDEvent);

    // Only WM_ICONERASEBKGND is known here; 0 for anything else.
    std::intptr_t SendMessage(unsigned message, std::uintptr_t wParam = 0,
                              std::intptr_t lParam = 0);

    // Control notices (a button click, a selection change) reach the window here; a
    // message map routes them on.
    virtual bool OnCommand(int id, unsigned code);
    virtual void OnTimer(unsigned nIDEvent);
    // Painting. Toolkits that draw a minimised window themselves never call it minimised.
    virtual void OnPaint();
    // The icon shown while the minimised window is dragged, where the toolkit asks for one.
    virtual HCURSOR OnQueryDragIcon();

    // For the backend only.
    CWndImpl* Impl() const { return m_pImpl; }
    void SetImpl(CWndImpl* impl) { m_pImpl = impl; }

protected:
    CWndImpl* m_pImpl = nullptr;
};

namespace plat {

#ifndef SM_CXICON
constexpr int SM_CXICON = 11;
#endif
#ifndef SM_CYICON
constexpr int SM_CYICON = 12;
#endif

// The system's standard icon width and height; 0 for anything else.
int GetSystemMetrics(int index);

} // namespace plat
