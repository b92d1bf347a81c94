// Dialogs built from the program's templates: modal runs with a result, and modeless notices.
#pragma once

#include "platform/Wnd.h"

class CDataExchange;

class CDialog : public CWnd {
public:
    explicit CDialog(unsigned nIDTemplate, CWnd* pParentWnd = nullptr);
    ~CDialog() override;

    // Makes the window, runs it until EndDialog and destroys it again. The result is what
    // EndDialog was given, or -1 when the window could not be made.
    virtual int DoModal();
    // Makes the window without a modal run; it shows when the template says visible.
    bool Create(unsigned nIDTemplate, CWnd* pParentWnd = nullptr);
    void EndDialog(int nResult);

    // Moves the fields to the controls (false) or reads and checks them (true); false when
    // a field was refused.
    bool UpdateData(bool bSaveAndValidate = true);
    // Puts the keyboard focus into a control; an edit box also gets its whole text selected.
    void GotoDlgCtrl(int id);

    // Runs once the window and its controls exist, before it shows. True lets the focus go
    // to the first tab stop of the template.
    virtual bool OnInitDialog();

    bool OnCommand(int id, unsigned code) override;

protected:
    // The OK (IDOK) and Cancel (IDCANCEL) commands; Enter without a default button and
    // Escape or the close box come here.
    virtual void OnOK();
    virtual void OnCancel();
    virtual void DoDataExchange(CDataExchange* pDX);

    unsigned m_nIDTemplate;
    CWnd* m_pParentWnd;
};
