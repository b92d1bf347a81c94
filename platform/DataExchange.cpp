// Dialog data exchange: byte fields written in decimal and read back with their checks.
#include "platform/DataExchange.h"

#include <cstdio>

#include "platform/Dialog.h"
#include "platform/MessageBox.h"

namespace {

constexpr const char* RANGE_PROMPT_FORMAT = "Please enter an integer between %u and %u.";
constexpr int PROMPT_BUFFER_SIZE = 64;
} // namespace

CDataExchange::CDataExchange(CDialog* pDlgWnd, bool bSaveAndValidate)
    : m_bSaveAndValidate(bSaveAndValidate), m_pDlgWnd(pDlgWnd) {}

// The failed flag is never cleared, so a CDataExchange serves one pass only; UpdateData makes a
// new one each time.
void CDataExchange::Fail(int idControl, const char* prompt) {
    AfxMessageBox(prompt, MB_ICONEXCLAMATION);
    m_pDlgWnd->GotoDlgCtrl(idControl);
    m_bFailed = true;
}

void DDX_Text(CDataExchange* pDX, int idControl, unsigned char& value) {
    if (pDX->Failed())
        return;
    // Set in both directions; a DDV_ check must directly follow its field's DDX_Text, or Fail puts
    // the focus into the wrong control.
    pDX->m_idLastControl = idControl;
    if (pDX->m_bSaveAndValidate) {
        const std::string text = pDX->m_pDlgWnd->GetDlgItemText(idControl);
        if (!ParseByteField(text.c_str(), value))
            pDX->Fail(idControl, BYTE_FIELD_PROMPT);
    } else {
        // Room for the longest byte, "255", and its terminator.
        char buf[4];
        std::snprintf(buf, sizeof buf, BYTE_FIELD_FORMAT, static_cast<unsigned>(value));
        pDX->m_pDlgWnd->SetDlgItemText(idControl, buf);
    }
}

void DDV_MinMaxByte(CDataExchange* pDX, unsigned char value, unsigned char minVal,
                    unsigned char maxVal) {
    // After a refusal value may be stale, and a second box would follow the first.
    if (pDX->Failed() || !pDX->m_bSaveAndValidate)
        return;
    if (value >= minVal && value <= maxVal)
        return;
    char prompt[PROMPT_BUFFER_SIZE];
    std::snprintf(prompt, sizeof prompt, RANGE_PROMPT_FORMAT, static_cast<unsigned>(minVal),
                  static_cast<unsigned>(maxVal));
    // DDX_Text has already stored the byte, so the field keeps the out-of-range value; only the
    // failed flag reports it.
    pDX->Fail(pDX->m_idLastControl, prompt);
}

void DDX_Control(CDataExchange* pDX, int idControl, CWnd& control) {
    // DoDataExchange runs again with every UpdateData, so a control already bound is left alone.
    if (control.IsWindow())
        return;
    control.SubclassDlgItem(idControl, pDX->m_pDlgWnd);
}
