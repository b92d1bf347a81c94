// The Win32 side of the program's windows: the HWND behind a CWnd, its timers and its icons.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "platform/win32/Win32.h"

class WindowTimer;

class CWndImpl {
public:
    // owned: the window goes with the impl (dialogs); controls bound by id belong to their
    // dialog and are only looked at.
    CWndImpl(HWND hwnd, bool owned);
    virtual ~CWndImpl();
    CWndImpl(const CWndImpl&) = delete;
    CWndImpl& operator=(const CWndImpl&) = delete;

    // The window, or nullptr once it is gone.
    HWND Handle() const;
    void Attach(HWND hwnd) { m_hwnd = hwnd; }
    // The window is being destroyed: its timers end with it.
    void Detach();

    std::map<unsigned, std::unique_ptr<WindowTimer>> m_timers;
    HICON m_bigIcon = nullptr;
    HICON m_smallIcon = nullptr;

private:
    HWND m_hwnd;
    bool m_owned;
};

// What an HICON is on Windows: the resource's image at the system's large and small size.
struct IconHandle {
    NativeHICON large;
    NativeHICON small;
};

// The window of a CWnd, or nullptr when it has none.
HWND HandleOf(const CWnd& wnd);
// The toolkit forgets the main window when it is destroyed.
void ForgetAsMainWindow(const CWnd* wnd);
