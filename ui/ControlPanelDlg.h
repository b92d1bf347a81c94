// The control panel: the program's main window, from which the user drives the robot.
#pragma once

#include "platform/ComboBox.h"
#include "platform/Dialog.h"
#include "platform/ListBox.h"
#include "platform/MessageMap.h"

class CControlPanelDlg : public CDialog {
public:
    explicit CControlPanelDlg(CWnd* pParent = nullptr);
    ~CControlPanelDlg() override;

protected:
    bool OnInitDialog() override;
    // Escape, a close request and any OK command leave the panel open: only Quit ends it.
    void OnOK() override;
    void OnCancel() override;
    void OnPaint() override;
    HCURSOR OnQueryDragIcon() override;
    void OnTimer(unsigned nIDEvent) override;

    void OnWalkForward();
    void OnWalkForwardLeft();
    void OnWalkForwardRight();
    void OnWalkBackward();
    void OnWalkBackwardLeft();
    void OnWalkBackwardRight();
    void OnTurnLeft();
    void OnTurnRight();
    void OnWalkStop();
    void OnLookUpLeft();
    void OnLookUp();
    void OnLookUpRight();
    void OnLookLeft();
    void OnLookCentre();
    void OnLookRight();
    void OnLookDownLeft();
    void OnLookDown();
    void OnLookDownRight();
    void OnStand();
    void OnSit();
    void OnLie();
    void OnProgramRun();
    void OnProgramStop();
    void OnQuit();
    void OnStartPostureChange();
    void OnActionChange();

    DECLARE_MESSAGE_MAP()

private:
    void Look(int pan, int tilt);
    void Posture(const char* command);

    HICON m_hIcon;
    CComboBox m_cbStartPosture;
    CListBox m_lbActions;
    int m_nPollPhase;
};
