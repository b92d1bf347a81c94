// Message boxes on Win32: MessageBoxW with OK, the exclamation icon and the application name.
#include "platform/win32/Win32.h"

#include "platform/MessageBox.h"
#include "platform/WinApp.h"
#include "platform/win32/Win32Window.h"

namespace {

// The main window while one is registered; otherwise the window that is active, the
// dialog that is running modally, so that the box holds it while it is open.
HWND Owner() {
    if (CWinApp* app = AfxGetApp(); app && app->m_pMainWnd) {
        if (HWND hwnd = HandleOf(*app->m_pMainWnd))
            return hwnd;
    }
    return ::GetActiveWindow();
}

} // namespace

int AfxMessageBox(const char* text, unsigned type) {
    const CWinApp* app = AfxGetApp();
    const std::wstring caption = win32::Wide(app && app->m_pszAppName ? app->m_pszAppName : "");
    // A box that names no icon of its own gets the exclamation mark.
    if ((type & MB_ICONMASK) == 0)
        type |= MB_ICONEXCLAMATION;
    const int result = ::MessageBoxW(Owner(), win32::Wide(text).c_str(), caption.c_str(), type);
    return result == 0 ? 0 : IDOK;
}
