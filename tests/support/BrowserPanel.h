// The browser's half of the control panel on template 133: its two controls and the browser.
#pragma once

#include "catalogue/ActionBrowser.h"
#include "platform/ComboBox.h"
#include "platform/DataExchange.h"
#include "platform/Dialog.h"
#include "platform/ListBox.h"
#include "res/ControlPanelIds.h"

#include <utility>

namespace testing_support {

// The controls are bound as the panel binds them and the posture box is filled on opening;
// what the notices do is the subclass's. Escape and OK leave it open.
class BrowserPanel : public CDialog {
public:
    explicit BrowserPanel(CommandSender send)
        : CDialog(IDD_CONTROL_PANEL), m_browser(m_cbStartPosture, m_lbActions, std::move(send)) {}

    CComboBox m_cbStartPosture;
    CListBox m_lbActions;
    ActionBrowser<CComboBox, CListBox> m_browser;

    bool OnInitDialog() override {
        CDialog::OnInitDialog();
        m_browser.FillPostureList();
        return true;
    }

protected:
    void DoDataExchange(CDataExchange* pDX) override {
        CDialog::DoDataExchange(pDX);
        DDX_Control(pDX, IDC_START_POSTURE, m_cbStartPosture);
        DDX_Control(pDX, IDC_ACTION_LIST, m_lbActions);
    }
    void OnOK() override {}
    void OnCancel() override {}
};

} // namespace testing_support
