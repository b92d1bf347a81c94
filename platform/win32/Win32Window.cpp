// Windows on Win32: text, controls, showing, centring and painting through the HWND of a CWnd.
#include "platform/win32/Win32Window.h"

namespace {

// How long UpdateWindow answers the paint requests of a window only just put on the screen,
// and how often it looks for them.
constexpr DWORD UPDATE_PAINT_WAIT_MS = 200;
constexpr DWORD UPDATE_PAINT_POLL_MS = 5;

} // namespace

namespace win32 {

std::string TextOfWindow(HWND hwnd) {
    if (!hwnd)
        return {};
    const int length = GetWindowTextLengthW(hwnd);
    if (length <= 0)
        return {};
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    const int got = GetWindowTextW(hwnd, text.data(), length + 1);
    return Utf8(text.data(), got);
}

HINSTANCE Instance() {
    return GetModuleHandleW(nullptr);
}

} // namespace win32

Win32WndImpl::Win32WndImpl(HWND hwnd, bool owned) : m_hwnd(hwnd), m_owned(owned) {}

Win32WndImpl::~Win32WndImpl() {
    EndTimers();
    if (m_owned && m_hwnd && ::IsWindow(m_hwnd))
        ::DestroyWindow(m_hwnd);
}

HWND Win32WndImpl::Handle() const {
    return m_hwnd && ::IsWindow(m_hwnd) ? m_hwnd : nullptr;
}

void Win32WndImpl::Detach() {
    EndTimers();
    m_hwnd = nullptr;
}

std::unique_ptr<CWndImpl> Win32WndImpl::BindControl(int id) const {
    HWND parent = Handle();
    HWND control = parent ? ::GetDlgItem(parent, id) : nullptr;
    return control ? std::make_unique<Win32WndImpl>(control, false) : nullptr;
}

void Win32WndImpl::ShowIcon(bool big) {
    HICON icon = big ? BigIcon() : SmallIcon();
    NativeHICON image = icon ? (big ? icon->large : icon->small) : nullptr;
    ::SendMessageW(m_hwnd, WM_SETICON, big ? ICON_BIG : ICON_SMALL,
                   reinterpret_cast<LPARAM>(image));
}

HWND HandleOf(const CWnd& wnd) {
    return wnd.Impl() ? static_cast<const Win32WndImpl*>(wnd.Impl())->Handle() : nullptr;
}

void CWnd::ShowWindow(int nCmdShow) {
    if (HWND hwnd = HandleOf(*this))
        ::ShowWindow(hwnd, nCmdShow);
}

void CWnd::UpdateWindow() {
    HWND hwnd = HandleOf(*this);
    if (!hwnd || !::IsWindowVisible(hwnd))
        return;
    // The controls are windows of their own: they are painted now too.
    ::RedrawWindow(hwnd, nullptr, nullptr,
                   RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
    ::GdiFlush();
    // A window only just shown may not be on the screen yet (under wine, an X window that the
    // X server maps later, whose first picture is then lost): the paint requests that come
    // once it is are answered for a short while, since a caller that blocks next would leave
    // them unanswered. Only paint messages of this window and its controls are taken.
    const DWORD start = ::GetTickCount();
    while (::GetTickCount() - start < UPDATE_PAINT_WAIT_MS) {
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, UPDATE_PAINT_POLL_MS, QS_PAINT);
        MSG msg;
        while (::PeekMessageW(&msg, hwnd, WM_PAINT, WM_PAINT, PM_REMOVE))
            ::DispatchMessageW(&msg);
    }
    ::GdiFlush();
}

void CWnd::SetRedraw(bool redraw) {
    HWND hwnd = HandleOf(*this);
    if (!hwnd)
        return;
    ::SendMessageW(hwnd, WM_SETREDRAW, redraw ? TRUE : FALSE, 0);
    // Painting turned back on paints nothing by itself.
    if (redraw)
        ::RedrawWindow(hwnd, nullptr, nullptr,
                       RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
}

void CWnd::CenterWindow() {
    HWND hwnd = HandleOf(*this);
    if (!hwnd)
        return;
    RECT area{};
    HWND owner = ::GetWindow(hwnd, GW_OWNER);
    if (owner && ::IsWindowVisible(owner) && !::IsIconic(owner)) {
        ::GetWindowRect(owner, &area);
    } else if (!::SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0)) {
        return;
    }
    RECT frame{};
    ::GetWindowRect(hwnd, &frame);
    const int width = frame.right - frame.left;
    const int height = frame.bottom - frame.top;
    const int x = area.left + (area.right - area.left - width) / 2;
    const int y = area.top + (area.bottom - area.top - height) / 2;
    ::SetWindowPos(hwnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

bool CWnd::IsIconic() const {
    HWND hwnd = HandleOf(*this);
    return hwnd && ::IsIconic(hwnd);
}

void CWnd::GetClientRect(CRect* rect) const {
    if (!rect)
        return;
    RECT r{};
    HWND hwnd = HandleOf(*this);
    if (hwnd && ::GetClientRect(hwnd, &r))
        *rect = CRect(r.left, r.top, r.right, r.bottom);
    else
        *rect = CRect();
}

void CWnd::SetWindowText(const char* text) {
    if (HWND hwnd = HandleOf(*this))
        ::SetWindowTextW(hwnd, win32::Wide(text).c_str());
}

std::string CWnd::GetWindowText() const {
    return win32::TextOfWindow(HandleOf(*this));
}

void CWnd::SetDlgItemText(int id, const char* text) {
    if (HWND hwnd = HandleOf(*this))
        ::SetDlgItemTextW(hwnd, id, win32::Wide(text).c_str());
}

std::string CWnd::GetDlgItemText(int id) const {
    HWND hwnd = HandleOf(*this);
    return hwnd ? win32::TextOfWindow(::GetDlgItem(hwnd, id)) : std::string();
}

std::intptr_t CWnd::SendMessage(unsigned message, std::uintptr_t wParam, std::intptr_t lParam) {
    HWND hwnd = HandleOf(*this);
    if (!hwnd || message != WM_ICONERASEBKGND)
        return 0;
    return ::SendMessageW(hwnd, message, static_cast<WPARAM>(wParam), static_cast<LPARAM>(lParam));
}

int plat::GetSystemMetrics(int index) {
    if (index == SM_CXICON || index == SM_CYICON)
        return ::GetSystemMetrics(index);
    return 0;
}
