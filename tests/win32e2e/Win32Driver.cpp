// Drives a real Windows program from outside, as a user would, through its windows' messages.
#include "tests/win32e2e/Win32Driver.h"

#include "tests/win32e2e/E2eConfig.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace e2e {

namespace {

// Bounds each message sent to the program, so that a program that hangs costs a test ten seconds a
// message instead of blocking it for good.
constexpr UINT ANSWER_MS = 10000;
// The system's window class for dialogs. Message boxes have it too, so Dialogs() finds them as
// well.
constexpr const char* DIALOG_CLASS = "#32770";

// Empties the folder depth first, because RemoveDirectoryA refuses a folder that still has
// entries. A folder that does not exist gives no search handle, and the final removal then fails
// without effect.
void RemoveTree(const std::string& dir) {
    WIN32_FIND_DATAA f;
    HANDLE h = ::FindFirstFileA((dir + "\\*").c_str(), &f);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            std::string name = f.cFileName;
            // Following these two entries would recurse into the same folder or climb out of it.
            if (name == "." || name == "..")
                continue;
            std::string path = dir + "\\" + name;
            if (f.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                RemoveTree(path);
            else
                ::DeleteFileA(path.c_str());
        } while (::FindNextFileA(h, &f));
        ::FindClose(h);
    }
    ::RemoveDirectoryA(dir.c_str());
}

// What the window enumeration looks for and what it has found. It is handed through the callback's
// LPARAM, and an empty cls accepts every class.
struct Search {
    DWORD pid;
    std::string cls;
    std::vector<HWND> found;
};

BOOL CALLBACK CollectDialogs(HWND w, LPARAM lp) {
    auto* s = reinterpret_cast<Search*>(lp);
    DWORD pid = 0;
    ::GetWindowThreadProcessId(w, &pid);
    if (pid == s->pid && ::IsWindowVisible(w) && (s->cls.empty() || ClassOf(w) == s->cls))
        s->found.push_back(w);
    // TRUE asks for the next window; FALSE would end the enumeration at the first match.
    return TRUE;
}

BOOL CALLBACK CollectChildren(HWND w, LPARAM lp) {
    reinterpret_cast<std::vector<HWND>*>(lp)->push_back(w);
    return TRUE;
}

} // namespace

// Under wine the Linux file system is drive Z:.
std::string WindowsPath(const std::string& unixPath) {
    // For example "/tmp/run" becomes "Z:\tmp\run". The path must be absolute, or the result would
    // be relative to the current folder of drive Z:.
    std::string p = "Z:" + unixPath;
    std::replace(p.begin(), p.end(), '/', '\\');
    return p;
}

WorkDir::WorkDir(const std::string& name) {
    unix = std::string(ROXU_E2E_WORK) + "/" + name;
    windows = WindowsPath(unix);
    // What an earlier run left goes first, so a test never reads stale files. The parent folder is
    // then created before the child, since CreateDirectoryA makes one level at a time; for a
    // parent that already exists the call just fails, which is ignored.
    RemoveTree(windows);
    ::CreateDirectoryA(WindowsPath(ROXU_E2E_WORK).c_str(), nullptr);
    ::CreateDirectoryA(windows.c_str(), nullptr);
}

// The copy replaces a file of the same name, as the last argument of CopyFileA is FALSE. Nothing
// is started until Start().
PanelProcess::PanelProcess(const WorkDir& work, const std::string& appName,
                           const std::string& original)
    : m_path(work.windows + "\\" + appName + ".exe"), m_appName(appName) {
    ::CopyFileA(WindowsPath(original.empty() ? ROXU_PANEL_EXE : original).c_str(), m_path.c_str(),
                FALSE);
}

PanelProcess::~PanelProcess() {
    if (m_pi.hProcess) {
        // TerminateProcess returns before the process has ended, so a bounded wait follows. Exit
        // code 99 marks a program that was ended here and did not quit by itself.
        if (Running()) {
            ::TerminateProcess(m_pi.hProcess, 99);
            ::WaitForSingleObject(m_pi.hProcess, 5000);
        }
        ::CloseHandle(m_pi.hThread);
        ::CloseHandle(m_pi.hProcess);
    }
}

// True means that the process was created. The wait for input idle lets the program set itself up
// first, but its result is not looked at, so callers still wait for the window they need.
bool PanelProcess::Start(const std::string& arguments) {
    // The quotes keep a path with blanks together as the program's first argument.
    std::string command = "\"" + m_path + "\"";
    if (!arguments.empty())
        command += " " + arguments;
    STARTUPINFOA si{};
    si.cb = sizeof si;
    // CreateProcessA takes a writable command line, so the text is copied into a buffer of its own
    // with the closing zero added.
    std::vector<char> line(command.begin(), command.end());
    line.push_back('\0');
    if (!::CreateProcessA(m_path.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                          &si, &m_pi)) {
        // Back to all zero: a null hProcess is how the other methods recognise that no program was
        // started.
        m_pi = {};
        return false;
    }
    ::WaitForInputIdle(m_pi.hProcess, WAIT_MS);
    return true;
}

bool PanelProcess::Running() const {
    // A wait of zero milliseconds only asks for the state; a timeout means that the process has
    // not ended yet.
    return m_pi.hProcess && ::WaitForSingleObject(m_pi.hProcess, 0) == WAIT_TIMEOUT;
}

long PanelProcess::WaitExit(DWORD limitMs) {
    // A program that was never started gives -1 as well.
    if (!m_pi.hProcess || ::WaitForSingleObject(m_pi.hProcess, limitMs) != WAIT_OBJECT_0)
        return -1;
    DWORD code = 0;
    ::GetExitCodeProcess(m_pi.hProcess, &code);
    return static_cast<long>(code);
}

std::vector<HWND> PanelProcess::Dialogs() const {
    return TopWindows(DIALOG_CLASS);
}

std::vector<HWND> PanelProcess::TopWindows() const {
    return TopWindows("");
}

std::vector<HWND> PanelProcess::TopWindows(const std::string& windowClass) const {
    Search s{m_pi.dwProcessId, windowClass, {}};
    // Without a process the process id is 0, so the search is skipped and the list stays empty.
    if (m_pi.hProcess)
        ::EnumWindows(CollectDialogs, reinterpret_cast<LPARAM>(&s));
    return s.found;
}

HWND PanelProcess::Find(const std::string& caption) const {
    // Text() asks the program for each caption, so a program that is busy can hold this loop up
    // for ANSWER_MS per dialog.
    for (HWND w : Dialogs())
        if (Text(w) == caption)
            return w;
    return nullptr;
}

HWND PanelProcess::WaitFor(const std::string& caption, DWORD limitMs) const {
    HWND w = nullptr;
    // The lambda leaves its last result in w, so w is null after a timeout. The limit is checked
    // between tries, so one slow Find() can carry the wait past it.
    WaitUntil([&] { return (w = Find(caption)) != nullptr; }, limitMs);
    return w;
}

bool PanelProcess::WaitGone(HWND w, DWORD limitMs) const {
    // A window that is merely hidden counts as gone here, while CloseMessageBox waits until it is
    // destroyed.
    return WaitUntil([&] { return !::IsWindow(w) || !::IsWindowVisible(w); }, limitMs);
}

// GetFocus would tell only about the calling thread, so the program's first thread is asked for
// its state. Windows that another thread of the program owns are not seen.
HWND PanelProcess::Focus() const {
    GUITHREADINFO info{};
    // GetGUIThreadInfo fails unless the structure's size is filled in.
    info.cbSize = sizeof info;
    if (!m_pi.hProcess || !::GetGUIThreadInfo(m_pi.dwThreadId, &info))
        return nullptr;
    return info.hwndFocus;
}

bool PanelProcess::KeyToFocus(UINT vk) const {
    HWND focus = nullptr;
    // No control has the focus while one window closes and the next opens, so the focus is polled
    // for before the key is posted to it.
    if (!WaitUntil([&] { return (focus = Focus()) != nullptr; }))
        return false;
    Key(focus, vk);
    return true;
}

// SendInput feeds whichever window is in the foreground, so the focused control's top-level window
// is brought there first.
bool PanelProcess::ShiftTabToFocus() const {
    HWND focus = nullptr;
    if (!WaitUntil([&] { return (focus = Focus()) != nullptr; }))
        return false;
    ::SetForegroundWindow(::GetAncestor(focus, GA_ROOT));
    INPUT keys[4] = {};
    // Shift goes down before Tab and comes up after it, so that it is held for the whole Tab
    // stroke. The first two entries are presses and the last two are releases.
    const WORD order[4] = {VK_SHIFT, VK_TAB, VK_TAB, VK_SHIFT};
    for (int i = 0; i < 4; ++i) {
        keys[i].type = INPUT_KEYBOARD;
        keys[i].ki.wVk = order[i];
        keys[i].ki.dwFlags = i < 2 ? 0 : KEYEVENTF_KEYUP;
    }
    // SendInput returns how many events it put in; fewer than four means that the stroke is
    // incomplete.
    return ::SendInput(4, keys, sizeof keys[0]) == 4;
}

// Returns the program's own answer, or -1 when none came within ANSWER_MS.
LRESULT Send(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    DWORD_PTR result = 0;
    if (!::SendMessageTimeoutA(w, msg, wp, lp, SMTO_NORMAL, ANSWER_MS, &result))
        return -1;
    return static_cast<LRESULT>(result);
}

// Sends WM_GETTEXT itself because GetWindowTextA does not fetch the text of a control in another
// process. A null window or a missing answer gives an empty text, and at most 4095 characters come
// back.
std::string Text(HWND w) {
    char buffer[4096] = "";
    DWORD_PTR n = 0;
    if (!w || !::SendMessageTimeoutA(w, WM_GETTEXT, sizeof buffer, reinterpret_cast<LPARAM>(buffer),
                                     SMTO_NORMAL, ANSWER_MS, &n))
        return "";
    // The answer is a length reported by the other program, so it is cut to what the buffer can
    // hold.
    return std::string(buffer, std::min<size_t>(n, sizeof buffer - 1));
}

// Cuts the text at 511 characters. The buffer starts out empty, so a failed call returns an empty
// text.
std::string StoredText(HWND w) {
    char buffer[512] = "";
    ::GetWindowTextA(w, buffer, sizeof buffer);
    return buffer;
}

// EnumChildWindows also goes down into the children of children, so nested controls are in the
// list.
std::vector<HWND> Children(HWND w) {
    std::vector<HWND> children;
    ::EnumChildWindows(w, CollectChildren, reinterpret_cast<LPARAM>(&children));
    return children;
}

// False for a null window, for no answer in time and for a control that refuses the text.
bool SetText(HWND w, const std::string& text) {
    DWORD_PTR ok = 0;
    return w &&
           ::SendMessageTimeoutA(w, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()),
                                 SMTO_NORMAL, ANSWER_MS, &ok) &&
           ok;
}

std::string ClassOf(HWND w) {
    char name[64] = "";
    ::GetClassNameA(w, name, sizeof name);
    return name;
}

HWND Item(HWND dialog, int id) {
    return ::GetDlgItem(dialog, id);
}

// An id that the dialog lacks gives a null control, which Text() turns into an empty text.
std::string ItemText(HWND dialog, int id) {
    return Text(Item(dialog, id));
}

int IdOf(HWND w) {
    return w ? ::GetDlgCtrlID(w) : 0;
}

void Click(HWND dialog, int id) {
    ::PostMessageA(Item(dialog, id), BM_CLICK, 0, 0);
}

void Key(HWND w, UINT vk) {
    // The key messages carry the repeat count 1 in the low word and the scan code from bit 16. The
    // release also sets bit 30 (the key was down) and bit 31 (it is going up). With scan code 0x0F
    // the press carries 0x000F0001 and the release 0xC00F0001.
    const UINT scan = ::MapVirtualKeyA(vk, 0);
    ::PostMessageA(w, WM_KEYDOWN, vk, 1 | (scan << 16));
    ::PostMessageA(w, WM_KEYUP, vk, 1 | (scan << 16) | (1u << 30) | (1u << 31));
}

void MouseClick(HWND w, int x, int y) {
    // x goes in the low word and y in the high word: (10, 20) gives 0x0014000A. The messages are
    // posted to w directly, so the real pointer does not move.
    const LPARAM at = MAKELPARAM(x, y);
    ::PostMessageA(w, WM_MOUSEMOVE, 0, at);
    ::PostMessageA(w, WM_LBUTTONDOWN, MK_LBUTTON, at);
    ::PostMessageA(w, WM_LBUTTONUP, 0, at);
}

MessageBoxSeen ReadMessageBox(HWND box) {
    MessageBoxSeen seen;
    seen.window = box;
    seen.caption = Text(box);
    for (HWND c : Children(box)) {
        const std::string cls = ClassOf(c);
        const LONG style = ::GetWindowLongA(c, GWL_STYLE);
        // The type is a number in the low bits and not a flag, so it is masked out and compared
        // whole. The icon is tested before the text so that an icon control is never taken for the
        // message. Of several texts that are not empty, the last one stays.
        if (cls == "Static" && (style & SS_TYPEMASK) == SS_ICON)
            seen.hasIcon = true;
        else if (cls == "Static" && !Text(c).empty())
            seen.text = Text(c);
        else if (cls == "Button" && ::IsWindowVisible(c))
            seen.buttons.push_back(Text(c));
    }
    return seen;
}

bool CloseMessageBox(HWND box) {
    ::PostMessageA(Item(box, IDOK), BM_CLICK, 0, 0);
    // Gone for good, not only hidden: until then the focus may still be in it.
    return WaitUntil([&] { return !::IsWindow(box); });
}

RECT WindowRect(HWND w) {
    RECT r{};
    ::GetWindowRect(w, &r);
    return r;
}

RECT ClientRectOnScreen(HWND w) {
    RECT r{};
    ::GetClientRect(w, &r);
    // Client coordinates start at (0, 0), so both corners are moved to the screen. A client area
    // of 300 by 80 whose origin is at (100, 50) gives {100, 50, 400, 130}.
    POINT tl{r.left, r.top}, br{r.right, r.bottom};
    ::ClientToScreen(w, &tl);
    ::ClientToScreen(w, &br);
    return {tl.x, tl.y, br.x, br.y};
}

namespace {

// Runs a Linux command line through /bin/sh without waiting for it: wine gives no handle that
// can be waited on for a Linux process.
bool RunShell(const std::string& script) {
    // The script stands between double quotes, so it must not contain any itself. True from this
    // function means that the shell was started and says nothing about how the script ended.
    std::string line = "/bin/sh -c \"" + script + "\"";
    std::vector<char> buffer(line.begin(), line.end());
    buffer.push_back('\0');
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!::CreateProcessA("/bin/sh", buffer.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                          &si, &pi))
        return false;
    ::CloseHandle(pi.hThread);
    ::CloseHandle(pi.hProcess);
    return true;
}

// A binary PPM (P6, 8 bits a channel) as pixels; empty when it is not one.
Pixels ReadPpm(const std::string& bytes) {
    Pixels p;
    std::size_t at = 0;
    // Returns the next word of the header and leaves at on the blank after it. At the end of the
    // data the word is empty, which fails the checks below.
    auto field = [&] {
        while (at < bytes.size() && std::isspace(static_cast<unsigned char>(bytes[at])))
            ++at;
        std::size_t start = at;
        while (at < bytes.size() && !std::isspace(static_cast<unsigned char>(bytes[at])))
            ++at;
        return bytes.substr(start, at - start);
    };
    if (field() != "P6")
        return p;
    const int width = std::atoi(field().c_str());
    const int height = std::atoi(field().c_str());
    if (field() != "255" || width <= 0 || height <= 0)
        return p;
    ++at; // the one blank after the maximum
    // Widened before the multiplication, so that the product is not computed as an int.
    const std::size_t count = static_cast<std::size_t>(width) * height;
    if (bytes.size() - at < count * 3)
        return p;
    p.width = width;
    p.height = height;
    p.rgb.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        // Read as unsigned char, since a negative char would spill ones into the higher colours.
        // The bytes FF 80 00 become 0xFF8000.
        const auto* c = reinterpret_cast<const unsigned char*>(bytes.data() + at + i * 3);
        p.rgb[i] = (unsigned{c[0]} << 16) | (unsigned{c[1]} << 8) | c[2];
    }
    return p;
}

} // namespace

Pixels CaptureDisplay(const WorkDir& work, const RECT& r) {
    // Together with the process id this gives each capture a file name of its own, so the wait
    // below cannot be satisfied by an earlier picture.
    static int taken = 0;
    const int width = r.right - r.left, height = r.bottom - r.top;
    if (width <= 0 || height <= 0)
        return {};
    const std::string name = "display-" + std::to_string(::GetCurrentProcessId()) + "-" +
                             std::to_string(++taken) + ".ppm";
    const std::string unixPath = work.unix + "/" + name, windowsPath = work.windows + "\\" + name;
    // Written under another name and renamed whole, so that a file that is there is complete.
    const std::string crop = std::to_string(width) + "x" + std::to_string(height) + "+" +
                             std::to_string(r.left) + "+" + std::to_string(r.top);
    // The crop is width x height + left + top: {100, 50, 400, 130} gives "300x80+100+50". The &&
    // leaves the final name missing when import fails, so a failure shows as a timeout below.
    if (!RunShell("import -window root -crop " + crop + " -depth 8 ppm:" + unixPath +
                  ".part && mv " + unixPath + ".part " + unixPath))
        return {};
    if (!WaitUntil(
            [&] { return ::GetFileAttributesA(windowsPath.c_str()) != INVALID_FILE_ATTRIBUTES; },
            WAIT_MS))
        return {};
    std::ifstream in(windowsPath, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    // Closed before the deletion, because Windows does not delete a file that this stream still
    // holds open.
    in.close();
    ::DeleteFileA(windowsPath.c_str());
    return ReadPpm(bytes.str());
}

} // namespace e2e
