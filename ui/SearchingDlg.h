// The searching notice: one line of text on the screen while the robot link is being opened.
#pragma once

#include "platform/Dialog.h"

class CSearchingDlg : public CDialog {
public:
    explicit CSearchingDlg(CWnd* pParent = nullptr);
    ~CSearchingDlg() override;

    // Returns with the notice on the screen and completely painted: the caller blocks the
    // thread right afterwards, so nothing would paint it later.
    void Show();
    void Dismiss();
};
