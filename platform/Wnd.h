// A window of the program, as the program's code sees it; the toolkit backend owns the real one.
#pragma once

#include <string>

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

class CWndImpl; // the backend's side of a window

class CWnd {
public:
    CWnd();
    virtual ~CWnd();
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;

    // Whether the window exists (between creation and destruction).
    bool IsWindow() const { return m_pImpl != nullptr; }

    void ShowWindow(int nCmdShow);
    // Paints the window now, without waiting for the event queue.
    void UpdateWindow();
    virtual bool DestroyWindow();
    void CenterWindow();

    void SetWindowText(const char* text);
    std::string GetWindowText() const;
    // Text of the child control with that id; nothing happens, or "" is read, without one.
    void SetDlgItemText(int id, const char* text);
    std::string GetDlgItemText(int id) const;

    // Control notices (a button click and the like) reach the window here.
    virtual bool OnCommand(int id, unsigned code);

    // For the backend only.
    CWndImpl* Impl() const { return m_pImpl; }
    void SetImpl(CWndImpl* impl) { m_pImpl = impl; }

protected:
    CWndImpl* m_pImpl = nullptr;
};
