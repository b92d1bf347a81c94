// The toolkit-free half of dialogs: data exchange, OK and Cancel, and their command routing.
#include "platform/Dialog.h"

#include "platform/DataExchange.h"
#include "platform/MessageBox.h"

CDialog::CDialog(unsigned nIDTemplate, CWnd* pParentWnd)
    : m_nIDTemplate(nIDTemplate), m_pParentWnd(pParentWnd) {}

CDialog::~CDialog() {
    DestroyWindow();
}

bool CDialog::UpdateData(bool bSaveAndValidate) {
    CDataExchange dx(this, bSaveAndValidate);
    DoDataExchange(&dx);
    return !dx.Failed();
}

// The first exchange, which also binds DDX_Control members; an override that needs them filled or
// bound must call this first.
bool CDialog::OnInitDialog() {
    UpdateData(false);
    return true;
}

void CDialog::OnOK() {
    // A refused field keeps the dialog open; Fail has already told the user.
    if (!UpdateData(true))
        return;
    EndDialog(IDOK);
}

// No exchange here: edits still in the controls never reach the fields.
void CDialog::OnCancel() {
    EndDialog(IDCANCEL);
}

void CDialog::DoDataExchange(CDataExchange*) {}

bool CDialog::OnCommand(int id, unsigned code) {
    if (code != BN_CLICKED)
        return CWnd::OnCommand(id, code);
    if (id == IDOK) {
        OnOK();
        return true;
    }
    if (id == IDCANCEL) {
        OnCancel();
        return true;
    }
    return CWnd::OnCommand(id, code);
}
