// The address dialog: offers an address, accepts it on Connect when every byte is valid.
#include "ui/AddressDlg.h"

#include "platform/DataExchange.h"
#include "res/Resource.h"

namespace {
// In the order of m_address.bytes: DoDataExchange uses one index for both, so entry 0 is the
// address's first number.
constexpr int ADDRESS_BYTE_IDS[] = {IDC_ADDRESS_BYTE1, IDC_ADDRESS_BYTE2, IDC_ADDRESS_BYTE3,
                                    IDC_ADDRESS_BYTE4};
constexpr unsigned char BYTE_MIN = 0;
constexpr unsigned char BYTE_MAX = 255;
} // namespace

CAddressDlg::CAddressDlg(CWnd* pParent)
    : CDialog(IDD_ADDRESS_DIALOG, pParent), m_address{{0, 0, 0, 0}} {}

CAddressDlg::~CAddressDlg() = default;

void CAddressDlg::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    for (int i = 0; i < 4; ++i) {
        DDX_Text(pDX, ADDRESS_BYTE_IDS[i], m_address.bytes[i]);
        // Checked right after its own field's transfer, so the check sees the value just
        // exchanged.
        DDV_MinMaxByte(pDX, m_address.bytes[i], BYTE_MIN, BYTE_MAX);
    }
}

void CAddressDlg::OnConnect() {
    // When a field is refused the dialog stays open for correction, and the caller gets
    // IDC_CONNECT only for an address that passed.
    if (!UpdateData(true))
        return;
    EndDialog(IDC_CONNECT);
}

BEGIN_MESSAGE_MAP(CAddressDlg, CDialog)
ON_BN_CLICKED(IDC_CONNECT, &CAddressDlg::OnConnect)
END_MESSAGE_MAP()
