// The address dialog: the robot's IPv4 address as four numbers, each checked to be 0 to 255.
#pragma once

#include "link/IpAddress4.h"
#include "platform/Dialog.h"
#include "platform/MessageMap.h"

class CAddressDlg : public CDialog {
public:
    explicit CAddressDlg(CWnd* pParent = nullptr);
    ~CAddressDlg() override;

    // The address offered when the dialog opens, and the one accepted by Connect.
    IpAddress4 m_address;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    // Ends the dialog with the Connect button's id once all four fields are valid.
    void OnConnect();

    DECLARE_MESSAGE_MAP()
};
