// What every window does the same on every backend: its life, its timers, its icon slots, and
// the messages its class leaves alone.
#include "platform/Wnd.h"

#include "platform/WinApp.h"
#include "platform/WndImpl.h"

CWndImpl::~CWndImpl() = default;

unsigned CWndImpl::StartTimer(CWnd& owner, unsigned id, unsigned periodMs) {
    // The old timer of that id goes first: the toolkit may know both by the same id.
    m_timers.erase(id);
    m_timers[id] = NewTimer(owner, id, periodMs);
    return id;
}

bool CWndImpl::EndTimer(unsigned id) {
    return m_timers.erase(id) > 0;
}

TimerTicks* CWndImpl::Timer(unsigned id) const {
    const auto it = m_timers.find(id);
    return it == m_timers.end() ? nullptr : it->second.get();
}

HICON CWndImpl::PutIcon(HICON icon, bool big) {
    HICON& slot = big ? m_bigIcon : m_smallIcon;
    HICON previous = slot;
    slot = icon;
    if (Exists())
        ShowIcon(big);
    return previous;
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
    return m_pImpl && m_pImpl->Exists();
}

bool CWnd::DestroyWindow() {
    if (!m_pImpl)
        return false;
    ForgetAsMainWindow(this);
    delete m_pImpl;
    m_pImpl = nullptr;
    return true;
}

bool CWnd::SubclassDlgItem(int id, CWnd* pParent) {
    std::unique_ptr<CWndImpl> control =
        pParent && pParent->m_pImpl ? pParent->m_pImpl->BindControl(id) : nullptr;
    if (!control)
        return false;
    delete m_pImpl;
    m_pImpl = control.release();
    return true;
}

HICON CWnd::SetIcon(HICON hIcon, bool bBigIcon) {
    return m_pImpl ? m_pImpl->PutIcon(hIcon, bBigIcon) : nullptr;
}

unsigned CWnd::SetTimer(unsigned nIDEvent, unsigned nElapse) {
    return IsWindow() ? m_pImpl->StartTimer(*this, nIDEvent, nElapse) : 0;
}

bool CWnd::KillTimer(unsigned nIDEvent) {
    return m_pImpl && m_pImpl->EndTimer(nIDEvent);
}

bool CWnd::OnCommand(int, unsigned) {
    return false;
}

void CWnd::OnTimer(unsigned) {}

void CWnd::OnPaint() {}

HCURSOR CWnd::OnQueryDragIcon() {
    return nullptr;
}
