// A list bound to a dialog's control: texts, each with a number, kept sorted when so styled.
#pragma once

#include <cstdint>

#include "platform/Wnd.h"

#ifndef LB_ERR
constexpr int LB_ERR = -1;
#endif

using DWORD_PTR = std::uintptr_t;

class CListBox : public CWnd {
public:
    // Removes every item; afterwards nothing is selected. No change notice.
    void ResetContent();
    // A sorted list inserts the text after the items that sort before it or equal it,
    // comparing ASCII letters without regard to case and every other byte by its value (so
    // a blank comes before letters and digits); an unsorted one appends. The position,
    // or LB_ERR. No change notice.
    int AddString(const char* text);
    int GetCount() const;
    std::string GetText(int index) const;
    int SetItemData(int index, DWORD_PTR data);
    // The number attached to an item, or LB_ERR for a position without an item.
    DWORD_PTR GetItemData(int index) const;
    // The selected position, or LB_ERR when nothing is selected.
    int GetCurSel() const;
    // Selects a position (-1: none) without a change notice; LB_ERR for a bad one.
    int SetCurSel(int index);
};
