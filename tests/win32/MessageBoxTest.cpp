// The program's message boxes: the text, the application name above it, the exclamation
// icon, OK, and the main window as owner while one is registered.
#include "platform/win32/Win32.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/Dialog.h"
#include "platform/DialogTemplate.h"
#include "platform/MessageBox.h"
#include "platform/WinApp.h"
#include "platform/win32/Win32Window.h"
#include "res/Resource.h"

namespace {

constexpr const char* APP_NAME = "roxu-panel";
// Limits the search for the box. When it runs out, found stays false and the test reports that no
// box came.
constexpr DWORD WAIT_LIMIT_MS = 5000;

struct SeenBox {
    std::string text;
    HWND owner = nullptr;
    bool icon = false;
    int buttons = 0;
};

// Called for each child of the box. It returns TRUE throughout so that the enumeration reaches
// every child and the button count is complete.
BOOL CALLBACK LookAtChild(HWND child, LPARAM param) {
    auto* seen = reinterpret_cast<SeenBox*>(param);
    wchar_t cls[32] = {};
    ::GetClassNameW(child, cls, 32);
    const LONG style = ::GetWindowLongW(child, GWL_STYLE);
    if (lstrcmpiW(cls, L"Static") == 0) {
        // The kind of a static control sits in the low style bits, so the mask is needed before
        // comparing. An icon control is asked for its icon, and other statics count only when they
        // have text, so an empty one cannot wipe the message.
        if ((style & SS_TYPEMASK) == SS_ICON)
            seen->icon = ::SendMessageW(child, STM_GETICON, 0, 0) != 0;
        else if (!win32::TextOfWindow(child).empty())
            seen->text = win32::TextOfWindow(child);
    } else if (lstrcmpiW(cls, L"Button") == 0) {
        ++seen->buttons;
    }
    return TRUE;
}

struct BoxSearch {
    // The main window is a dialog too, with the same window class as a message box, so it must be
    // left out by its handle.
    HWND skip;
    HWND box = nullptr;
    std::string caption;
};

BOOL CALLBACK FindBox(HWND hwnd, LPARAM param) {
    auto* search = reinterpret_cast<BoxSearch*>(param);
    wchar_t cls[32] = {};
    ::GetClassNameW(hwnd, cls, 32);
    // "#32770" is the class Windows gives its dialogs. TRUE goes on to the next window, and FALSE
    // below ends the search at the first match.
    if (hwnd == search->skip || lstrcmpW(cls, L"#32770") != 0 || !::IsWindowVisible(hwnd))
        return TRUE;
    search->box = hwnd;
    search->caption = win32::TextOfWindow(hwnd);
    return FALSE;
}

// Waits on another thread for a box of the main thread's, notes what it shows and presses
// its OK button.
std::thread CloseBoxWhenShown(DWORD thread, HWND skip, SeenBox& seen, std::string& caption,
                              std::atomic<bool>& found) {
    // AfxMessageBox does not return until the box is answered, so another thread has to press OK.
    // The results are captured by reference: the caller's variables must outlive this thread and
    // be read only after the join.
    return std::thread([thread, skip, &seen, &caption, &found] {
        const DWORD start = ::GetTickCount();
        // The unsigned difference stays right even when the tick count wraps round to 0.
        while (::GetTickCount() - start < WAIT_LIMIT_MS) {
            BoxSearch search{skip, nullptr, {}};
            ::EnumThreadWindows(thread, FindBox, reinterpret_cast<LPARAM>(&search));
            if (search.box) {
                // Everything is noted before OK is posted, because the box may be gone right after
                // that.
                caption = search.caption;
                seen.owner = ::GetWindow(search.box, GW_OWNER);
                ::EnumChildWindows(search.box, LookAtChild, reinterpret_cast<LPARAM>(&seen));
                found = true;
                ::PostMessageW(search.box, WM_COMMAND, IDOK, 0);
                return;
            }
            ::Sleep(10);
        }
    });
}

TEST(MessageBox, TextCaptionIconAndTheMainWindowAsOwner) {
    CWinApp app(APP_NAME);
    CDialog main(IDD_SEARCHING_DIALOG);
    ASSERT_TRUE(main.Create(IDD_SEARCHING_DIALOG));
    main.ShowWindow(SW_SHOW);

    const struct {
        bool registered;
        unsigned id; // 0: the literal text
    } cases[] = {{false, 0}, {true, 0}, {true, IDS_CONNECT_FAILED}};
    for (const auto& c : cases) {
        app.m_pMainWnd = c.registered ? &main : nullptr;
        // Nothing of the program is active, so without a main window the box has no owner.
        ::SetActiveWindow(nullptr);
        SeenBox seen;
        std::string caption;
        std::atomic<bool> found{false};
        // The thread id is taken here, on the thread that will own the box, and not inside the
        // closer.
        std::thread closer =
            CloseBoxWhenShown(::GetCurrentThreadId(), HandleOf(main), seen, caption, found);
        // An id of 0 picks the literal text; another id loads its string, which is compared with
        // FindStringResource below.
        const int result = c.id ? AfxMessageBox(c.id) : AfxMessageBox("French test mode!", MB_OK);
        closer.join();
        ASSERT_TRUE(found) << "no message box";
        EXPECT_EQ(caption, APP_NAME);
        EXPECT_EQ(result, IDOK);
        std::string expected = c.id ? FindStringResource(c.id) : "French test mode!";
        EXPECT_EQ(seen.text, expected);
        EXPECT_TRUE(seen.icon) << "the exclamation icon";
        EXPECT_EQ(seen.buttons, 1) << "OK alone";
        EXPECT_EQ(seen.owner, c.registered ? HandleOf(main) : nullptr);
    }
    // main is destroyed before app, so app must not keep pointing at it.
    app.m_pMainWnd = nullptr;
    EXPECT_EQ(AfxMessageBox(12345u), 0) << "no string of that number: no box";
}

} // namespace
