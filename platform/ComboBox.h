// A drop-down list bound to a dialog's control: texts in the order added, one selection.
#pragma once

#include "platform/Wnd.h"

#ifndef CB_ERR
constexpr int CB_ERR = -1;
#endif

class CComboBox : public CWnd {
public:
    // Appends the text (the box is not sorted); its position, or CB_ERR.
    int AddString(const char* text);
    int GetCount() const;
    // The selected position, or CB_ERR when nothing is selected.
    int GetCurSel() const;
    // Selects a position (-1: none) without a change notice; the position, or CB_ERR.
    int SetCurSel(int index);
    std::string GetLBText(int index) const;
};
