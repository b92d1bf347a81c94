// Drives a real Windows program from outside, as a user would, through its windows' messages.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace e2e {

// How long the driver waits for a window or an effect before it calls the wait a failure.
constexpr DWORD WAIT_MS = 15000;

// Polls done() every few milliseconds until it holds or limitMs pass.
template <class F> bool WaitUntil(F done, DWORD limitMs = WAIT_MS) {
    const DWORD start = ::GetTickCount();
    for (;;) {
        if (done())
            return true;
        if (::GetTickCount() - start >= limitMs)
            return false;
        ::Sleep(10);
    }
}

// A folder of this test's own (made empty), as a Windows path and as the same path for Linux
// programs. Kept after the test for a look at what it left.
struct WorkDir {
    explicit WorkDir(const std::string& name);
    std::string windows;
    std::string unix;
};

// The program under test, copied under a name of the test's own so that its settings key
// (which follows the executable's base name) is this test's alone.
class PanelProcess {
public:
    // appName: the base name the copy gets; the original (the program under test unless
    // another Linux path is given) is copied into work.
    PanelProcess(const WorkDir& work, const std::string& appName, const std::string& original = "");
    ~PanelProcess(); // ends the program if it still runs
    PanelProcess(const PanelProcess&) = delete;
    PanelProcess& operator=(const PanelProcess&) = delete;

    bool Start(const std::string& arguments = "");
    const std::string& AppName() const { return m_appName; }
    DWORD ThreadId() const { return m_pi.dwThreadId; }
    DWORD ProcessId() const { return m_pi.dwProcessId; }
    HANDLE Handle() const { return m_pi.hProcess; }
    bool Running() const;
    // Waits for the program to end; its exit code, or -1 when it still runs after limitMs.
    long WaitExit(DWORD limitMs = WAIT_MS);

    // The visible top-level dialog windows of this process, in no particular order.
    std::vector<HWND> Dialogs() const;
    // All its visible top-level windows.
    std::vector<HWND> TopWindows() const;
    // Its visible top-level windows of a class.
    std::vector<HWND> TopWindows(const std::string& windowClass) const;
    // The first visible dialog with this caption, or null.
    HWND Find(const std::string& caption) const;
    HWND WaitFor(const std::string& caption, DWORD limitMs = WAIT_MS) const;
    bool WaitGone(HWND w, DWORD limitMs = WAIT_MS) const;
    // The control that has the keyboard focus in the program, or null.
    HWND Focus() const;
    // A key pressed and released in the control that has the focus, once one has it.
    bool KeyToFocus(UINT vk) const;
    // Shift+Tab through the system's input, into the window that has the focus once one has
    // it: the dialog manager asks for the Shift key's state, which posted keys do not set.
    bool ShiftTabToFocus() const;

private:
    std::string m_path;
    std::string m_appName;
    PROCESS_INFORMATION m_pi{};
};

// A Linux path as wine's programs see it.
std::string WindowsPath(const std::string& unixPath);

// Texts and controls of another process's windows.
std::string Text(HWND w);
// The text the system keeps for a window of another process, read without asking the program
// (which may be busy): right for captions and static texts, not for what is typed in an edit.
std::string StoredText(HWND w);
// The child windows of w, in their order.
std::vector<HWND> Children(HWND w);
bool SetText(HWND w, const std::string& text);
std::string ClassOf(HWND w);
HWND Item(HWND dialog, int id);
std::string ItemText(HWND dialog, int id);
// The control's id (0 for none).
int IdOf(HWND w);
// A button press as the dialog sees it (posted, so that a box it opens does not block us).
void Click(HWND dialog, int id);
// A key pressed and released with w having the focus; the dialog manager of the program sees
// it in its own loop, as it would see a key from the keyboard.
void Key(HWND w, UINT vk);
// A left click at (x, y) of w's client area.
void MouseClick(HWND w, int x, int y);
// A message sent with a bound on how long the program may take to answer it.
LRESULT Send(HWND w, UINT msg, WPARAM wp = 0, LPARAM lp = 0);

// A message box of the program: its caption, text and whether it shows the warning sign.
struct MessageBoxSeen {
    HWND window = nullptr;
    std::string caption;
    std::string text;
    bool hasIcon = false;
    std::vector<std::string> buttons;
};
// A dialog of the process that is not one of the known ones is taken to be a message box.
MessageBoxSeen ReadMessageBox(HWND box);
// Presses OK in a message box and waits until it has gone.
bool CloseMessageBox(HWND box);

// A window's outer rectangle on the screen and its client area's.
RECT WindowRect(HWND w);
RECT ClientRectOnScreen(HWND w);

// A copy of part of the screen as 0x00RRGGBB pixels, row by row.
struct Pixels {
    int width = 0, height = 0;
    std::vector<unsigned> rgb;
    unsigned At(int x, int y) const { return rgb[static_cast<size_t>(y) * width + x]; }
};
// The rectangle as the X display shows it, read by ImageMagick's import from the display
// itself (not wine's own copy of the screen, which can hold what never reached X); its file
// goes in work. Empty when the capture failed.
Pixels CaptureDisplay(const WorkDir& work, const RECT& r);

} // namespace e2e
