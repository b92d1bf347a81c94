// The program's entry point on Win32: hand the run to the application object.
#include "platform/win32/Win32.h"

#include "platform/win32/Win32WinApp.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    CWinApp* app = AfxGetApp();
    if (!app)
        return 0;
    CWinAppImpl::Start(*app, CWinAppImpl::ProcessArguments());
    if (!app->InitInstance())
        return 0;
    // Every window of the program runs its own modal loop; an application that asks for more
    // gets the thread's message loop.
    MSG msg;
    while (::GetMessageW(&msg, nullptr, 0, 0) > 0) {
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
    return 0;
}
