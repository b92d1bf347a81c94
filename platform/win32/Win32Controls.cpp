// The combo box and the list box on Win32: the controls' own messages, the list's own sorting.
#include "platform/win32/Win32.h"

#include "platform/ComboBox.h"
#include "platform/ListBox.h"
#include "platform/win32/Win32Window.h"

namespace {

// The item's text, read with the length the control reports for it.
std::string ItemText(HWND hwnd, UINT lengthMessage, UINT textMessage, int index) {
    if (!hwnd)
        return {};
    const LRESULT length = ::SendMessageW(hwnd, lengthMessage, static_cast<WPARAM>(index), 0);
    // A control answers a bad index with -1 and an empty item with 0; both come back as an empty
    // string, so a caller can't tell them apart.
    if (length <= 0)
        return {};
    // The reported length leaves out the terminating null that the control also writes, hence one
    // more: an item of 5 characters needs room for 6.
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    const LRESULT got = ::SendMessageW(hwnd, textMessage, static_cast<WPARAM>(index),
                                       reinterpret_cast<LPARAM>(text.data()));
    // Converts as many characters as the copy reported, since the length asked for beforehand may
    // exceed the text.
    return got > 0 ? win32::Utf8(text.data(), static_cast<int>(got)) : std::string();
}

LRESULT Send(const CWnd& wnd, UINT message, WPARAM wParam = 0, LPARAM lParam = 0,
             LRESULT withoutWindow = -1) {
    HWND hwnd = HandleOf(wnd);
    return hwnd ? ::SendMessageW(hwnd, message, wParam, lParam) : withoutWindow;
}

// The result points into the string passed in, so that string must outlive the Send; the callers
// keep it in a local for this.
LPARAM TextParam(const std::wstring& text) {
    return reinterpret_cast<LPARAM>(text.c_str());
}

} // namespace

int CComboBox::AddString(const char* text) {
    const std::wstring item = win32::Wide(text);
    return static_cast<int>(Send(*this, CB_ADDSTRING, 0, TextParam(item), CB_ERR));
}

int CComboBox::GetCount() const {
    return static_cast<int>(Send(*this, CB_GETCOUNT, 0, 0, CB_ERR));
}

int CComboBox::GetCurSel() const {
    return static_cast<int>(Send(*this, CB_GETCURSEL, 0, 0, CB_ERR));
}

// An index of -1 clears the selection, and the control answers CB_ERR for that as well.
int CComboBox::SetCurSel(int index) {
    return static_cast<int>(Send(*this, CB_SETCURSEL, static_cast<WPARAM>(index), 0, CB_ERR));
}

std::string CComboBox::GetLBText(int index) const {
    return ItemText(HandleOf(*this), CB_GETLBTEXTLEN, CB_GETLBTEXT, index);
}

void CListBox::ResetContent() {
    Send(*this, LB_RESETCONTENT);
}

// In a sorted list the item goes to its place in order, so the index returned here need not be the
// last one.
int CListBox::AddString(const char* text) {
    const std::wstring item = win32::Wide(text);
    return static_cast<int>(Send(*this, LB_ADDSTRING, 0, TextParam(item), LB_ERR));
}

int CListBox::GetCount() const {
    return static_cast<int>(Send(*this, LB_GETCOUNT, 0, 0, LB_ERR));
}

std::string CListBox::GetText(int index) const {
    return ItemText(HandleOf(*this), LB_GETTEXTLEN, LB_GETTEXT, index);
}

int CListBox::SetItemData(int index, DWORD_PTR data) {
    const LRESULT r =
        Send(*this, LB_SETITEMDATA, static_cast<WPARAM>(index), static_cast<LPARAM>(data), LB_ERR);
    return r == LB_ERR ? LB_ERR : 0;
}

DWORD_PTR CListBox::GetItemData(int index) const {
    // A failure, -1, turns into the value with all bits set, which looks the same as item data of
    // that value.
    return static_cast<DWORD_PTR>(
        Send(*this, LB_GETITEMDATA, static_cast<WPARAM>(index), 0, LB_ERR));
}

int CListBox::GetCurSel() const {
    return static_cast<int>(Send(*this, LB_GETCURSEL, 0, 0, LB_ERR));
}

int CListBox::SetCurSel(int index) {
    return static_cast<int>(Send(*this, LB_SETCURSEL, static_cast<WPARAM>(index), 0, LB_ERR));
}
