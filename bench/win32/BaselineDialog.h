// A bare Win32 dialog from an in-memory template, for the benchmarks' baseline programs: the
// least a program needs to show the same kind of window as the panel.
#pragma once

#include <windows.h>

#include <vector>

namespace baseline {

// The template as words, in the layout the dialog manager reads (DLGTEMPLATE, then each
// DLGITEMTEMPLATE on a 4-byte boundary).
class Template {
public:
    Template(const wchar_t* caption, short cx, short cy, DWORD style) {
        Align(2);
        Put32(style | DS_SETFONT | DS_MODALFRAME | WS_POPUP | WS_CAPTION);
        Put32(0); // extended style
        m_countAt = m_words.size();
        Put16(0); // control count, filled in as controls come
        Put16(0);
        Put16(0);
        Put16(static_cast<WORD>(cx));
        Put16(static_cast<WORD>(cy));
        Put16(0); // no menu
        Put16(0); // the standard class
        PutText(caption);
        Put16(8);
        PutText(L"MS Sans Serif");
    }

    // A control of a predefined class (0x80 button, 0x81 edit, 0x82 static, 0x83 list box,
    // 0x85 combo box).
    void Add(WORD windowClass, const wchar_t* text, short x, short y, short cx, short cy, WORD id,
             DWORD style) {
        Align(4);
        Put32(style | WS_CHILD | WS_VISIBLE);
        Put32(0);
        Put16(static_cast<WORD>(x));
        Put16(static_cast<WORD>(y));
        Put16(static_cast<WORD>(cx));
        Put16(static_cast<WORD>(cy));
        Put16(id);
        Put16(0xFFFF);
        Put16(windowClass);
        PutText(text);
        Put16(0); // no creation data
        ++m_words[m_countAt];
    }

    const DLGTEMPLATE* Get() const { return reinterpret_cast<const DLGTEMPLATE*>(m_words.data()); }

private:
    void Put16(WORD w) { m_words.push_back(w); }
    void Put32(DWORD d) {
        Put16(LOWORD(d));
        Put16(HIWORD(d));
    }
    void PutText(const wchar_t* t) {
        do
            Put16(static_cast<WORD>(*t));
        while (*t++);
    }
    void Align(size_t bytes) {
        while ((m_words.size() * 2) % bytes)
            Put16(0);
    }

    std::vector<WORD> m_words;
    size_t m_countAt = 0;
};

inline INT_PTR CALLBACK Proc(HWND dialog, UINT message, WPARAM wp, LPARAM) {
    if (message == WM_INITDIALOG)
        return TRUE;
    if (message == WM_COMMAND && (LOWORD(wp) == IDCANCEL || LOWORD(wp) == IDOK)) {
        ::EndDialog(dialog, LOWORD(wp));
        return TRUE;
    }
    return FALSE;
}

inline int Run(const Template& t) {
    return static_cast<int>(
        ::DialogBoxIndirectParamW(::GetModuleHandleW(nullptr), t.Get(), nullptr, Proc, 0));
}

} // namespace baseline
