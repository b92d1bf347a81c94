// The control panel's window made from its template, its box and list bound, the postures in
// the box: the start of the tests that look at the browser's controls.
#pragma once

#include "catalogue/ActionBrowser.h"
#include "platform/ComboBox.h"
#include "platform/Dialog.h"
#include "platform/ListBox.h"
#include "res/ControlPanelIds.h"
#include "res/Resource.h"

struct PanelWindow {
    PanelWindow() {
        made = dlg.Create(IDD_CONTROL_PANEL) && box.SubclassDlgItem(IDC_START_POSTURE, &dlg) &&
               list.SubclassDlgItem(IDC_ACTION_LIST, &dlg);
        if (made)
            browser.FillPostureList();
    }

    CDialog dlg{IDD_CONTROL_PANEL};
    CComboBox box;
    CListBox list;
    ActionBrowser<CComboBox, CListBox> browser{box, list, nullptr};
    bool made = false;
};
