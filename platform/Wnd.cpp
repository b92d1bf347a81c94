// What every window does with a message its class leaves alone, the same on every backend.
#include "platform/Wnd.h"

bool CWnd::OnCommand(int, unsigned) {
    return false;
}

void CWnd::OnTimer(unsigned) {}

void CWnd::OnPaint() {}

HCURSOR CWnd::OnQueryDragIcon() {
    return nullptr;
}
