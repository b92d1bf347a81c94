// The backend's side of a window, the part every toolkit keeps alike: timers and icon slots.
#pragma once

#include <map>
#include <memory>

#include "platform/TimerTicks.h"
#include "platform/Wnd.h"

class CWndImpl {
public:
    CWndImpl() = default;
    virtual ~CWndImpl();
    CWndImpl(const CWndImpl&) = delete;
    CWndImpl& operator=(const CWndImpl&) = delete;

    // Whether the toolkit's window still exists.
    virtual bool Exists() const = 0;
    // The side of the window's child control with that template id, which the window owns and
    // the new side only looks at; nullptr when there is no such control.
    virtual std::unique_ptr<CWndImpl> BindControl(int id) const = 0;

    // A new timer of the window of that id, run by the toolkit, that ticks into owner.
    unsigned StartTimer(CWnd& owner, unsigned id, unsigned periodMs);
    bool EndTimer(unsigned id);
    // The timer of that id, or nullptr.
    TimerTicks* Timer(unsigned id) const;

    // Puts the icon into its slot and shows it; returns the one it had before.
    HICON PutIcon(HICON icon, bool big);
    HICON BigIcon() const { return m_bigIcon; }
    HICON SmallIcon() const { return m_smallIcon; }

protected:
    // A backend ends the timers first in its destructor, before the window they tick into.
    void EndTimers() { m_timers.clear(); }

private:
    virtual std::unique_ptr<TimerTicks> NewTimer(CWnd& owner, unsigned id, unsigned periodMs) = 0;
    // The icon of that slot has changed.
    virtual void ShowIcon(bool big) = 0;

    std::map<unsigned, std::unique_ptr<TimerTicks>> m_timers;
    HICON m_bigIcon = nullptr;
    HICON m_smallIcon = nullptr;
};

// The application forgets its main window when the window is destroyed.
void ForgetAsMainWindow(const CWnd* wnd);
