// The control panel's buttons, its action browser and its status timer.
#include "ui/ControlPanelDlg.h"

#include "catalogue/ActionBrowser.h"
#include "catalogue/CommandPosture.h"
#include "link/Commands.h"
#include "link/RobotLink.h"
#include "link/SendCommand.h"
#include "link/StatusMonitor.h"
#include "platform/PaintDC.h"
#include "platform/WinApp.h"
#include "res/ControlPanelIds.h"

namespace {

using PanelBrowser = ActionBrowser<CComboBox, CListBox>;

} // namespace

// Ties each control's notification to its handler. A new button needs an entry here as well as its
// method, or clicking it does nothing.
BEGIN_MESSAGE_MAP(CControlPanelDlg, CDialog)
ON_WM_PAINT()
ON_WM_QUERYDRAGICON()
ON_WM_TIMER()
ON_BN_CLICKED(IDC_WALK_FORWARD, &CControlPanelDlg::OnWalkForward)
ON_BN_CLICKED(IDC_WALK_FORWARD_LEFT, &CControlPanelDlg::OnWalkForwardLeft)
ON_BN_CLICKED(IDC_WALK_FORWARD_RIGHT, &CControlPanelDlg::OnWalkForwardRight)
ON_BN_CLICKED(IDC_WALK_BACKWARD, &CControlPanelDlg::OnWalkBackward)
ON_BN_CLICKED(IDC_WALK_BACKWARD_LEFT, &CControlPanelDlg::OnWalkBackwardLeft)
ON_BN_CLICKED(IDC_WALK_BACKWARD_RIGHT, &CControlPanelDlg::OnWalkBackwardRight)
ON_BN_CLICKED(IDC_TURN_LEFT, &CControlPanelDlg::OnTurnLeft)
ON_BN_CLICKED(IDC_TURN_RIGHT, &CControlPanelDlg::OnTurnRight)
ON_BN_CLICKED(IDC_WALK_STOP, &CControlPanelDlg::OnWalkStop)
ON_BN_CLICKED(IDC_LOOK_UP_LEFT, &CControlPanelDlg::OnLookUpLeft)
ON_BN_CLICKED(IDC_LOOK_UP, &CControlPanelDlg::OnLookUp)
ON_BN_CLICKED(IDC_LOOK_UP_RIGHT, &CControlPanelDlg::OnLookUpRight)
ON_BN_CLICKED(IDC_LOOK_LEFT, &CControlPanelDlg::OnLookLeft)
ON_BN_CLICKED(IDC_LOOK_CENTRE, &CControlPanelDlg::OnLookCentre)
ON_BN_CLICKED(IDC_LOOK_RIGHT, &CControlPanelDlg::OnLookRight)
ON_BN_CLICKED(IDC_LOOK_DOWN_LEFT, &CControlPanelDlg::OnLookDownLeft)
ON_BN_CLICKED(IDC_LOOK_DOWN, &CControlPanelDlg::OnLookDown)
ON_BN_CLICKED(IDC_LOOK_DOWN_RIGHT, &CControlPanelDlg::OnLookDownRight)
ON_BN_CLICKED(IDC_STAND, &CControlPanelDlg::OnStand)
ON_BN_CLICKED(IDC_SIT, &CControlPanelDlg::OnSit)
ON_BN_CLICKED(IDC_LIE, &CControlPanelDlg::OnLie)
ON_BN_CLICKED(IDC_PROGRAM_RUN, &CControlPanelDlg::OnProgramRun)
ON_BN_CLICKED(IDC_PROGRAM_STOP, &CControlPanelDlg::OnProgramStop)
ON_BN_CLICKED(IDC_QUIT, &CControlPanelDlg::OnQuit)
ON_CBN_SELCHANGE(IDC_START_POSTURE, &CControlPanelDlg::OnStartPostureChange)
ON_LBN_SELCHANGE(IDC_ACTION_LIST, &CControlPanelDlg::OnActionChange)
END_MESSAGE_MAP()

CControlPanelDlg::CControlPanelDlg(CWnd* pParent)
    : CDialog(IDD_CONTROL_PANEL, pParent), m_hIcon(AfxGetApp()->LoadIcon(IDI_ROBOT)),
      m_nPollPhase(0) {}

// The icon is a shared resource icon: it is not destroyed here.
CControlPanelDlg::~CControlPanelDlg() = default;

// The order matters: the base class sets up the dialog, the two controls are attached to their
// members, and only then can the browser fill them.
bool CControlPanelDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    // The same icon serves as the big one (true) and the small one (false).
    SetIcon(m_hIcon, true);
    SetIcon(m_hIcon, false);
    m_cbStartPosture.SubclassDlgItem(IDC_START_POSTURE, this);
    m_lbActions.SubclassDlgItem(IDC_ACTION_LIST, this);
    // The browser is a temporary built over the two controls, here and in the handlers below. It
    // is gone after the call, so what must last between calls has to live in the controls or the
    // dialog.
    PanelBrowser(m_cbStartPosture, m_lbActions, SendCommand).FillPostureList();
    // Started last, so that the first tick finds a dialog that is set up.
    SetTimer(STATUS_TIMER_ID, STATUS_TIMER_PERIOD_MS);
    return true; // the focus goes to the first tab stop, the action list
}

// Enter and Escape reach a dialog as OK and Cancel. Both handlers are left empty so that neither
// key closes the panel by accident; OnQuit ends it.
void CControlPanelDlg::OnOK() {}
void CControlPanelDlg::OnCancel() {}

void CControlPanelDlg::OnPaint() {
    // The normal window is painted by the base class. The rest draws the icon by hand for the
    // minimised state.
    if (!IsIconic()) {
        CDialog::OnPaint();
        return;
    }
    CPaintDC dc(this);
    // Has the background behind the icon erased first, using the same device context.
    SendMessage(WM_ICONERASEBKGND, dc.GetSafeHdc(), 0);
    const int cxIcon = plat::GetSystemMetrics(plat::SM_CXICON);
    const int cyIcon = plat::GetSystemMetrics(plat::SM_CYICON);
    CRect rect;
    GetClientRect(&rect);
    // Centres the icon, with the + 1 rounding an odd remainder up. An icon 32 wide in an area 37
    // wide starts at (37 - 32 + 1) / 2 = 3, leaving 2 on the right.
    dc.DrawIcon((rect.Width() - cxIcon + 1) / 2, (rect.Height() - cyIcon + 1) / 2, m_hIcon);
}

HCURSOR CControlPanelDlg::OnQueryDragIcon() {
    // Windows lets an icon handle be used where a cursor is asked for, so no separate cursor is
    // made.
    return m_hIcon;
}

// Each tick runs one poll step. The phase is a member, starting at 0, because the step's position
// must outlive the tick. The step gets the link query and the text output as functions, so this
// method alone ties them to the dialog.
void CControlPanelDlg::OnTimer(unsigned) {
    RunStatusPollStep(
        m_nPollPhase, [](const char* variable) { return theLink.Query(variable); },
        [this](int id, const char* text) { SetDlgItemText(id, text); });
}

// This and the walk and turn handlers below each send one fixed command and ignore the outcome, so
// a failed send changes nothing in the panel from here.
void CControlPanelDlg::OnWalkForward() {
    SendCommand(CMD_WALK_FORWARD);
}
void CControlPanelDlg::OnWalkForwardLeft() {
    SendCommand(CMD_WALK_FORWARD_LEFT);
}
void CControlPanelDlg::OnWalkForwardRight() {
    SendCommand(CMD_WALK_FORWARD_RIGHT);
}
void CControlPanelDlg::OnWalkBackward() {
    SendCommand(CMD_WALK_BACKWARD);
}
void CControlPanelDlg::OnWalkBackwardLeft() {
    SendCommand(CMD_WALK_BACKWARD_LEFT);
}
void CControlPanelDlg::OnWalkBackwardRight() {
    SendCommand(CMD_WALK_BACKWARD_RIGHT);
}
void CControlPanelDlg::OnTurnLeft() {
    SendCommand(CMD_TURN_LEFT);
}
void CControlPanelDlg::OnTurnRight() {
    SendCommand(CMD_TURN_RIGHT);
}
void CControlPanelDlg::OnWalkStop() {
    SendCommand(CMD_STOP_WALK);
}

void CControlPanelDlg::Look(int pan, int tilt) {
    // The text lives on the stack for this call. A longer head command needs HEAD_COMMAND_SIZE to
    // grow with it.
    char command[HEAD_COMMAND_SIZE];
    FormatHeadCommand(command, pan, tilt);
    SendCommand(command);
}

// The nine look buttons pair three pans with three tilts. Both are given every time, so OnLookLeft
// also asks for a level head and does not keep an earlier upward tilt.
void CControlPanelDlg::OnLookUpLeft() {
    Look(HEAD_PAN_LEFT, HEAD_TILT_UP);
}
void CControlPanelDlg::OnLookUp() {
    Look(HEAD_PAN_CENTRE, HEAD_TILT_UP);
}
void CControlPanelDlg::OnLookUpRight() {
    Look(HEAD_PAN_RIGHT, HEAD_TILT_UP);
}
void CControlPanelDlg::OnLookLeft() {
    Look(HEAD_PAN_LEFT, HEAD_TILT_LEVEL);
}
void CControlPanelDlg::OnLookCentre() {
    Look(HEAD_PAN_CENTRE, HEAD_TILT_LEVEL);
}
void CControlPanelDlg::OnLookRight() {
    Look(HEAD_PAN_RIGHT, HEAD_TILT_LEVEL);
}
void CControlPanelDlg::OnLookDownLeft() {
    Look(HEAD_PAN_LEFT, HEAD_TILT_DOWN);
}
void CControlPanelDlg::OnLookDown() {
    Look(HEAD_PAN_CENTRE, HEAD_TILT_DOWN);
}
void CControlPanelDlg::OnLookDownRight() {
    Look(HEAD_PAN_RIGHT, HEAD_TILT_DOWN);
}

// The posture the command leaves the robot in is selected, whatever became of the command.
void CControlPanelDlg::Posture(const char* command) {
    SendCommand(command);
    // The posture is derived from the command's text and not from an answer of the robot. Windows
    // sends no CBN_SELCHANGE for a selection made by a program, so this step cannot rely on
    // OnStartPostureChange.
    PanelBrowser(m_cbStartPosture, m_lbActions, SendCommand)
        .SelectPosture(PostureAfterCommand(command).posture);
}

void CControlPanelDlg::OnStand() {
    Posture(CMD_STAND);
}
void CControlPanelDlg::OnSit() {
    Posture(CMD_SIT);
}
void CControlPanelDlg::OnLie() {
    Posture(CMD_LIE);
}

void CControlPanelDlg::OnProgramRun() {
    SendCommand(CMD_RUN);
}
// Ends a program with CMD_END, which is a different command from the CMD_STOP_WALK of OnWalkStop.
void CControlPanelDlg::OnProgramStop() {
    SendCommand(CMD_END);
}

// Quit sends nothing: whatever the robot is doing goes on.
void CControlPanelDlg::OnQuit() {
    // The one place in this class that ends the dialog; its caller receives 1 as the result.
    EndDialog(1);
}

// Runs when the user picks another start posture, so that the action list follows it.
void CControlPanelDlg::OnStartPostureChange() {
    PanelBrowser(m_cbStartPosture, m_lbActions, SendCommand).RefillActionList();
}

// Selecting is enough to play an action. The list box reports a selection moved with the arrow
// keys in the same way as a click, so stepping through the list plays entries too.
void CControlPanelDlg::OnActionChange() {
    PanelBrowser(m_cbStartPosture, m_lbActions, SendCommand).PlaySelectedAction();
}
