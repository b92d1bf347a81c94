// The searching notice, shown and painted at once, removed when the link attempt is over.
#include "ui/SearchingDlg.h"

#include "res/Resource.h"

CSearchingDlg::CSearchingDlg(CWnd* pParent) : CDialog(IDD_SEARCHING_DIALOG, pParent) {}

CSearchingDlg::~CSearchingDlg() = default;

void CSearchingDlg::Show() {
    // A notice that cannot be made is not worth a message: the link attempt goes ahead.
    Create(IDD_SEARCHING_DIALOG, m_pParentWnd);
    ShowWindow(SW_SHOW);
    UpdateWindow();
}

void CSearchingDlg::Dismiss() {
    DestroyWindow();
}
