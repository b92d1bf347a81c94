// What the real program under wine puts on the X display: the searching notice while the
// program blocks in the link, and the warning sign of its message boxes. Run alone: other tests'
// windows would stand on the same spot of the screen.
#include "tests/win32e2e/PanelRun.h"

#include <gtest/gtest.h>

using namespace e2e;

namespace {

unsigned ScreenColour(int sysColour) {
    const COLORREF c = ::GetSysColor(sysColour);
    return (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
}

bool Responds(HWND w, UINT limitMs) {
    DWORD_PTR ignored = 0;
    return ::SendMessageTimeoutA(w, WM_NULL, 0, 0, SMTO_NORMAL, limitMs, &ignored) != 0;
}

// Connect to address and follow the notice until it goes; what the notice looked like.
struct NoticeSeen {
    bool shown = false;
    bool blocked = false; // the program did not answer while the notice stood
    int textPixels = 0, strayPixels = 0;
};

NoticeSeen ConnectAndWatchNotice(PanelRun& run, const std::string& address) {
    NoticeSeen seen;
    HWND dialog = run.StartToAddressDialog();
    if (!dialog)
        return seen;
    run.Connect(dialog, BoxesOf(address));
    HWND notice = nullptr;
    seen.shown = WaitUntil([&] { return (notice = run.FindNotice()) != nullptr; });
    if (!seen.shown)
        return seen;
    // The program blocks in the link soon after showing the notice (once the window system
    // has put it on the screen); nothing it does then paints the notice.
    seen.blocked = WaitUntil([&] { return !Responds(notice, 300); });
    const RECT client = ClientRectOnScreen(notice);
    const RECT text = WindowRect(Children(notice).front());
    const Pixels px = CaptureDisplay(run.work, client);
    const unsigned face = ScreenColour(COLOR_BTNFACE), ink = ScreenColour(COLOR_BTNTEXT);
    for (int y = 0; y < px.height; ++y)
        for (int x = 0; x < px.width; ++x) {
            const POINT at{client.left + x, client.top + y};
            const unsigned v = px.At(x, y);
            if (::PtInRect(&text, at))
                seen.textPixels += v == ink;
            else
                seen.strayPixels += v != face;
        }
    return seen;
}

// wine's X11 driver either lets a window manager place and map its windows or maps them itself
// (Managed=N, as on a display without one); the notice must reach the display either way.
// Set for the programs started while it lives: wine reads it as a program starts.
class X11DriverManaged {
public:
    explicit X11DriverManaged(bool managed) {
        if (::RegCreateKeyExA(HKEY_CURRENT_USER, KEY, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &m_key,
                              nullptr) != ERROR_SUCCESS)
            return;
        const char* value = managed ? "Y" : "N";
        ::RegSetValueExA(m_key, VALUE, 0, REG_SZ, reinterpret_cast<const BYTE*>(value), 2);
    }
    ~X11DriverManaged() {
        if (!m_key)
            return;
        ::RegDeleteValueA(m_key, VALUE);
        ::RegCloseKey(m_key);
    }
    X11DriverManaged(const X11DriverManaged&) = delete;
    X11DriverManaged& operator=(const X11DriverManaged&) = delete;

private:
    static constexpr const char* KEY = "Software\\Wine\\X11 Driver";
    static constexpr const char* VALUE = "Managed";
    HKEY m_key = nullptr;
};

struct NoticeCase {
    const char* name;
    bool managed;
    const char* address;
};

class NoticePaint : public ::testing::TestWithParam<NoticeCase> {};

TEST_P(NoticePaint, PaintedBeforeTheLinkBlocksAndGoneBeforeThePanel) {
    const NoticeCase& c = GetParam();
    X11DriverManaged driver(c.managed);
    PanelRun run;
    SimProcess robot(run.work, c.address, {"--delay", "1500"});
    ASSERT_TRUE(robot.Listening());
    const NoticeSeen seen = ConnectAndWatchNotice(run, c.address);
    ASSERT_TRUE(seen.shown) << "no notice";
    EXPECT_TRUE(seen.blocked) << "the program answered while it should be opening the link";
    // "Searching for ROXU..." in the text colour inside the text's place, the face colour
    // everywhere else: a notice left unpainted shows neither.
    EXPECT_GT(seen.textPixels, 60);
    EXPECT_EQ(seen.strayPixels, 0);
    HWND panel = run.program.WaitFor(PANEL_CAPTION);
    ASSERT_TRUE(panel);
    EXPECT_FALSE(run.FindNotice()) << "the notice is still there beside the panel";
    EXPECT_NE(run.Quit(panel), -1);
}

INSTANTIATE_TEST_SUITE_P(X11Driver, NoticePaint,
                         ::testing::Values(NoticeCase{"managed", true, "127.0.19.11"},
                                           NoticeCase{"unmanaged", false, "127.0.19.14"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The system's icon drawn as a message box draws it, on the colour at the corner of where the
// box shows its icon; how many pixels differ from what the box shows.
int PixelsOffIcon(const Pixels& shown, LPCSTR icon) {
    HDC screen = ::GetDC(nullptr);
    HDC mem = ::CreateCompatibleDC(screen);
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = shown.width;
    bi.bmiHeader.biHeight = -shown.height;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP dib = ::CreateDIBSection(mem, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = ::SelectObject(mem, dib);
    const unsigned corner = shown.At(0, 0);
    HBRUSH background = ::CreateSolidBrush(RGB(corner >> 16, (corner >> 8) & 0xFF, corner & 0xFF));
    RECT all{0, 0, shown.width, shown.height};
    ::FillRect(mem, &all, background);
    ::DrawIconEx(mem, 0, 0, ::LoadIconA(nullptr, icon), shown.width, shown.height, 0, nullptr,
                 DI_NORMAL);
    ::GdiFlush();
    const auto* px = static_cast<const unsigned*>(bits);
    int off = 0;
    for (int i = 0; i < shown.width * shown.height; ++i)
        off += (px[i] & 0xFFFFFF) != shown.rgb[i];
    ::SelectObject(mem, old);
    ::DeleteObject(dib);
    ::DeleteObject(background);
    ::DeleteDC(mem);
    ::ReleaseDC(nullptr, screen);
    return off;
}

TEST(MessageBoxPaint, ShowsTheWarningSign) {
    PanelRun run;
    HWND dialog = run.StartToAddressDialog();
    ASSERT_TRUE(dialog);
    run.Connect(dialog, {"127", "0", "15", "x"});
    HWND box = run.WaitMessageBox();
    ASSERT_TRUE(box);
    HWND icon = nullptr;
    for (HWND c : Children(box))
        if (ClassOf(c) == "Static" && (::GetWindowLongA(c, GWL_STYLE) & SS_TYPEMASK) == SS_ICON)
            icon = c;
    ASSERT_TRUE(icon) << "the box shows no icon";
    ::Sleep(300); // painted by now: the program waits in the box's own loop
    const Pixels shown = CaptureDisplay(run.work, WindowRect(icon));
    ASSERT_GT(shown.width, 0);
    EXPECT_EQ(PixelsOffIcon(shown, IDI_EXCLAMATION), 0);
    // The comparison tells the signs apart.
    EXPECT_GT(PixelsOffIcon(shown, IDI_HAND), 0);
    EXPECT_GT(PixelsOffIcon(shown, IDI_ASTERISK), 0);
    ASSERT_TRUE(CloseMessageBox(box));
    run.ExpectEscapeEndsQuietly(dialog, std::nullopt);
}

} // namespace
