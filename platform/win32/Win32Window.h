// The Win32 side of the program's windows: the HWND behind a CWnd, its timers and its icons.
#pragma once

#include "platform/WndImpl.h"
#include "platform/win32/Win32.h"

class Win32WndImpl : public CWndImpl {
public:
    // owned: the window goes with the impl (dialogs); controls bound by id belong to their
    // dialog and are only looked at.
    Win32WndImpl(HWND hwnd, bool owned);
    ~Win32WndImpl() override;

    // The window, or nullptr once it is gone.
    HWND Handle() const;
    void Attach(HWND hwnd) { m_hwnd = hwnd; }
    // The window is being destroyed: its timers end with it.
    void Detach();

    bool Exists() const override { return Handle() != nullptr; }
    std::unique_ptr<CWndImpl> BindControl(int id) const override;

private:
    std::unique_ptr<TimerTicks> NewTimer(CWnd& owner, unsigned id, unsigned periodMs) override;
    void ShowIcon(bool big) override;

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
