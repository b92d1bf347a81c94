// The start-up flow: remembered address, address dialog, searching notice, link, and the end.
#include "app/RobotApp.h"

#include <cstring>
#include <memory>
#include <string>

#include "link/AddressText.h"
#include "link/RobotLink.h"
#include "platform/Locale.h"
#include "platform/MessageBox.h"
#include "res/Resource.h"
#include "ui/AddressDlg.h"
#include "ui/ControlPanelDlg.h"
#include "ui/SearchingDlg.h"

namespace {

// The connected run. The control panel is made on the heap with no parent, registered as the
// main window (so it owns the message boxes raised while it is open), run modally until the
// user quits it, and deleted.
void RunControlPanel(CWinApp& app) {
    auto panel = std::make_unique<CControlPanelDlg>();
    app.m_pMainWnd = panel.get();
    // The toolkit forgets the main window when the panel's window is destroyed.
    panel->DoModal();
}

} // namespace

bool CRobotApp::InitInstance() {
    SetRegistryKey(SETTINGS_REGISTRY_KEY);

    if (m_lpCmdLine && std::strstr(m_lpCmdLine, FRENCH_SWITCH)) {
        AfxMessageBox(FRENCH_MESSAGE);
        plat::SetThreadLocale(plat::LOCALE_FRENCH_FRANCE);
    }

    IpAddress4 address = DEFAULT_ADDRESS;
    {
        const std::string stored =
            GetProfileString(SETTINGS_SECTION, SETTINGS_ADDRESS_ENTRY, SETTINGS_NO_ADDRESS);
        if (!ParseAddress(stored.c_str(), address))
            address = DEFAULT_ADDRESS;

        CAddressDlg dlg;
        dlg.m_address = address;
        // Anything but Connect, a dialog that could not open included, ends the run quietly.
        if (dlg.DoModal() != IDC_CONNECT)
            return false;
        address = dlg.m_address;
    }

    CSearchingDlg notice;
    notice.Show();
    const bool opened = theLink.Open(address, nullptr);
    notice.Dismiss();
    if (!opened) {
        // Open leaves the link closed, and the remembered address stays as it was.
        AfxMessageBox(IDS_CONNECT_FAILED);
        return false;
    }

    WriteProfileString(SETTINGS_SECTION, SETTINGS_ADDRESS_ENTRY, AddressText(address).c_str());

    RunControlPanel(*this);

    theLink.Close();
    return false;
}
