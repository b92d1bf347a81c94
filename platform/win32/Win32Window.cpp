// Windows on Win32: text, controls, showing, centring and painting through the HWND of a CWnd.
#include "platform/win32/Win32Window.h"

#include "platform/WinApp.h"
#include "platform/win32/Win32Timers.h"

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

CWndImpl::CWndImpl(HWND hwnd, bool owned) : m_hwnd(hwnd), m_owned(owned) {}

CWndImpl::~CWndImpl() {
    m_timers.clear();
    if (m_owned && m_hwnd && ::IsWindow(m_hwnd))
        ::DestroyWindow(m_hwnd);
}

HWND CWndImpl::Handle() const {
    return m_hwnd && ::IsWindow(m_hwnd) ? m_hwnd : nullptr;
}

void CWndImpl::Detach() {
    m_timers.clear();
    m_hwnd = nullptr;
}

HWND HandleOf(const CWnd& wnd) {
    return wnd.Impl() ? wnd.Impl()->Handle() : nullptr;
}

void ForgetAsMainWindow(const CWnd* wnd) {
    if (CWinApp* app = AfxGetApp(); app && app->m_pMainWnd == wnd)
        app->m_pMainWnd = nullptr;
}

CWnd::CWnd() = default;

CWnd::~CWnd() {
    ForgetAsMainWindow(this);
    delete m_pImpl;
    m_pImpl = nullptr;
}

bool CWnd::IsWindow() const {
    return HandleOf(*this) != nullptr;
}

bool CWnd::DestroyWindow() {
    if (!m_pImpl)
        return false;
    ForgetAsMainWindow(this);
    delete m_pImpl;
    m_pImpl = nullptr;
    return true;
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

bool CWnd::SubclassDlgItem(int id, CWnd* pParent) {
    HWND parent = pParent ? HandleOf(*pParent) : nullptr;
    HWND control = parent ? ::GetDlgItem(parent, id) : nullptr;
    if (!control)
        return false;
    delete m_pImpl;
    m_pImpl = new CWndImpl(control, false);
    return true;
}

HICON CWnd::SetIcon(HICON hIcon, bool bBigIcon) {
    if (!m_pImpl)
        return nullptr;
    HICON& slot = bBigIcon ? m_pImpl->m_bigIcon : m_pImpl->m_smallIcon;
    HICON previous = slot;
    slot = hIcon;
    if (HWND hwnd = m_pImpl->Handle()) {
        NativeHICON image = hIcon ? (bBigIcon ? hIcon->large : hIcon->small) : nullptr;
        ::SendMessageW(hwnd, WM_SETICON, bBigIcon ? ICON_BIG : ICON_SMALL,
                       reinterpret_cast<LPARAM>(image));
    }
    return previous;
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
