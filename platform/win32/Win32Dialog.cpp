// Dialogs on Win32: in-memory templates from the program's tables, modal runs and notices.
#include "platform/win32/Win32Dialog.h"

#include "platform/Dialog.h"

namespace {

// Predefined window classes of dialog items, by their atoms.
constexpr WORD CLASS_BUTTON = 0x0080;
constexpr WORD CLASS_EDIT = 0x0081;
constexpr WORD CLASS_STATIC = 0x0082;
constexpr WORD CLASS_LISTBOX = 0x0083;
constexpr WORD CLASS_COMBOBOX = 0x0085;

constexpr WORD TEMPLATE_VERSION = 1;
constexpr WORD TEMPLATE_EXTENDED = 0xFFFF;
constexpr WORD ORDINAL = 0xFFFF;

WORD ClassOf(ControlKind kind) {
    switch (kind) {
    case ControlKind::Button:
        return CLASS_BUTTON;
    case ControlKind::Edit:
        return CLASS_EDIT;
    case ControlKind::Static:
        return CLASS_STATIC;
    case ControlKind::ListBox:
        return CLASS_LISTBOX;
    case ControlKind::ComboBox:
        return CLASS_COMBOBOX;
    }
    return CLASS_STATIC;
}

// Check boxes, radio buttons and group boxes are of kind Button too, so the type bits of the style
// decide: BS_AUTOCHECKBOX, for one, gives false.
bool IsPushButton(const DialogControl& c) {
    const unsigned long type = c.style & BS_TYPEMASK;
    return c.kind == ControlKind::Button && (type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON);
}

// Collects the template as 16-bit words, so every field starts on a WORD boundary and only the
// DWORD alignment of items needs padding.
class TemplateWriter {
public:
    void Word(WORD w) { m_words.push_back(w); }
    // Low word first, as a DWORD lies in memory on Windows: 0x00010002 is written as 0x0002, then
    // 0x0001.
    void Dword(DWORD d) {
        Word(LOWORD(d));
        Word(HIWORD(d));
    }
    void Short(short s) { Word(static_cast<WORD>(s)); }
    void Text(const char* text) {
        for (wchar_t c : win32::Wide(text))
            Word(static_cast<WORD>(c));
        Word(0);
    }
    // Items start on a DWORD boundary.
    void AlignDword() {
        if (m_words.size() % 2)
            Word(0);
    }
    // Moves the words out and so ends the writer's use; call it last.
    std::vector<WORD> Take() { return std::move(m_words); }

private:
    std::vector<WORD> m_words;
};

} // namespace

std::vector<WORD> BuildDialogTemplate(const DialogTemplate& t) {
    TemplateWriter w;
    // Version 1 followed by 0xFFFF is what marks the template as an extended one. From here the
    // order and width of the writes are the format itself: a field added, dropped or resized
    // shifts everything after it.
    w.Word(TEMPLATE_VERSION);
    w.Word(TEMPLATE_EXTENDED);
    w.Dword(0); // help id
    w.Dword(0); // extended style
    // DS_SETFONT tells the system that size, weight, italic, character set and face name follow
    // the caption. They are written for every template, so the flag is forced on to match.
    w.Dword(t.style | DS_SETFONT);
    w.Word(static_cast<WORD>(t.controlCount));
    w.Short(t.x);
    w.Short(t.y);
    w.Short(t.cx);
    w.Short(t.cy);
    w.Word(0); // no menu
    w.Word(0); // the dialog class
    w.Text(t.caption ? t.caption : "");
    w.Word(static_cast<WORD>(t.fontPointSize));
    w.Word(FW_NORMAL);
    // Two single-byte fields in one word: italic is the low byte and comes first in memory, the
    // character set is the high byte.
    w.Word(MAKEWORD(FALSE, DEFAULT_CHARSET)); // italic, character set
    w.Text(t.fontName);
    for (int i = 0; i < t.controlCount; ++i) {
        const DialogControl& c = t.controls[i];
        unsigned long style = c.style;
        if (IsPushButton(c))
            style |= BS_NOTIFY;
        // The header up to the caption takes 15 words. With the caption "Hi" (3 words), the three
        // font words and the face "Arial" (6 words) that makes 27, so one zero word is added and
        // the first item starts at word 28.
        w.AlignDword();
        w.Dword(0); // help id
        w.Dword(0); // extended style
        w.Dword(style);
        w.Short(c.x);
        w.Short(c.y);
        w.Short(c.cx);
        w.Short(c.cy);
        w.Dword(static_cast<DWORD>(c.id));
        // 0xFFFF in place of a class name says that the next word is a class atom.
        w.Word(ORDINAL);
        w.Word(ClassOf(c.kind));
        w.Text(c.text ? c.text : "");
        w.Word(0); // no creation data
    }
    return w.Take();
}

// Keeps a reference to the template, which must outlive this object. If several buttons have the
// default style, the last one in the table wins.
DialogImpl::DialogImpl(const DialogTemplate& t) : Win32WndImpl(nullptr, true), m_template(t) {
    for (int i = 0; i < t.controlCount; ++i) {
        const DialogControl& c = t.controls[i];
        if (c.kind == ControlKind::Button && (c.style & BS_TYPEMASK) == BS_DEFPUSHBUTTON)
            m_defaultId = c.id;
    }
}

ControlKind DialogImpl::KindOf(int id, bool& found) const {
    for (int i = 0; i < m_template.controlCount; ++i) {
        if (m_template.controls[i].id == id) {
            found = true;
            return m_template.controls[i].kind;
        }
    }
    // Static is only a filler here; callers must look at found before they use the kind.
    found = false;
    return ControlKind::Static;
}

DialogImpl* DialogImplOf(const CWnd& wnd) {
    return dynamic_cast<DialogImpl*>(wnd.Impl());
}

namespace {

// Null until WM_INITDIALOG has stored the dialog and again after WM_NCDESTROY has cleared it.
CDialog* DialogOf(HWND hwnd) {
    return reinterpret_cast<CDialog*>(::GetWindowLongPtrW(hwnd, DWLP_USER));
}

// wine's dialog manager does not make a push button that takes the focus the default one,
// so Enter would press the template's default instead of the focused button. The dialog
// does it itself, and gives the default back when the focus goes to another kind of control.
void FollowDefaultButton(HWND hwnd, const DialogImpl& impl, int id, unsigned code) {
    bool found = false;
    const ControlKind kind = impl.KindOf(id, found);
    if (!found)
        return;
    int defaultId = -1;
    if (kind == ControlKind::Button && code == BN_SETFOCUS) {
        // Asks the live button and not the template, because DM_SETDEFID changes the style bits:
        // the same button may be a plain or a default one by now, and both count.
        const LONG style = ::GetWindowLongW(::GetDlgItem(hwnd, id), GWL_STYLE);
        const LONG type = style & BS_TYPEMASK;
        if (type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON)
            defaultId = id;
    } else if ((kind == ControlKind::Edit && code == EN_SETFOCUS) ||
               (kind == ControlKind::ListBox && code == LBN_SETFOCUS) ||
               (kind == ControlKind::ComboBox && code == CBN_SETFOCUS)) {
        defaultId = impl.DefaultId();
    }
    // Skips both -1, when the notification calls for no change, and 0, when the template has no
    // default button.
    if (defaultId > 0)
        ::SendMessageW(hwnd, DM_SETDEFID, static_cast<WPARAM>(defaultId), 0);
}

// Works together with CPaintDC, which calls BeginPaint only while m_painting is set and then sets
// m_painted. Answering TRUE without a BeginPaint would leave the window's invalid area in place,
// and WM_PAINT would keep coming.
INT_PTR OnPaintRequest(HWND, CDialog& dlg, DialogImpl& impl) {
    impl.m_painting = true;
    impl.m_painted = false;
    dlg.OnPaint();
    impl.m_painting = false;
    // Nothing painted: the dialog manager paints as usual.
    return impl.m_painted ? TRUE : FALSE;
}

INT_PTR CALLBACK DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        // The pointer that DoModal or Create passed as the creation parameter. Messages that
        // arrive before this one find no dialog and are left to the dialog manager.
        auto* dlg = reinterpret_cast<CDialog*>(lParam);
        ::SetWindowLongPtrW(hwnd, DWLP_USER, reinterpret_cast<LONG_PTR>(dlg));
        DialogImpl* impl = DialogImplOf(*dlg);
        impl->Attach(hwnd);
        // True lets the system focus the first control; false keeps the focus that OnInitDialog
        // has set itself.
        const bool defaultFocus = dlg->OnInitDialog();
        // The window may be gone already when OnInitDialog ended it.
        if (impl->Handle())
            dlg->CenterWindow();
        return defaultFocus ? TRUE : FALSE;
    }
    CDialog* dlg = DialogOf(hwnd);
    DialogImpl* impl = dlg ? DialogImplOf(*dlg) : nullptr;
    if (!dlg || !impl)
        return FALSE;
    switch (message) {
    case WM_COMMAND: {
        const int id = LOWORD(wParam);
        const unsigned code = HIWORD(wParam);
        // A command from a menu or an accelerator has no control window in lParam and can't be a
        // focus change.
        if (lParam)
            FollowDefaultButton(hwnd, *impl, id, code);
        dlg->OnCommand(id, code);
        return TRUE;
    }
    case WM_TIMER: {
        TimerTicks* timer = impl->Timer(static_cast<unsigned>(wParam));
        if (!timer)
            return FALSE;
        timer->Expired();
        return TRUE;
    }
    case WM_PAINT:
        return OnPaintRequest(hwnd, *dlg, *impl);
    case WM_QUERYDRAGICON: {
        HCURSOR icon = dlg->OnQueryDragIcon();
        // WM_QUERYDRAGICON is one of the few messages whose answer a dialog procedure returns
        // directly, not through DWLP_MSGRESULT.
        return icon ? reinterpret_cast<INT_PTR>(icon->large) : FALSE;
    }
    case WM_NCDESTROY:
        ::SetWindowLongPtrW(hwnd, DWLP_USER, 0);
        // This is the window's last message, so the links between window and dialog are cut here,
        // and the dialog object can outlive its window.
        ForgetAsMainWindow(dlg);
        impl->Detach();
        return FALSE;
    default:
        return FALSE;
    }
}

// Makes the impl that the dialog procedure attaches the window to; nullptr without a template.
DialogImpl* PrepareDialog(CDialog& dlg, unsigned id, std::vector<WORD>& bytes) {
    const DialogTemplate* t = FindDialogTemplate(id);
    if (!t)
        return nullptr;
    bytes = BuildDialogTemplate(*t);
    // Must be set before the window is created, since WM_INITDIALOG looks the impl up through the
    // dialog to attach the window.
    auto* impl = new DialogImpl(*t);
    dlg.SetImpl(impl);
    return impl;
}

} // namespace

int CDialog::DoModal() {
    DestroyWindow();
    std::vector<WORD> bytes;
    DialogImpl* impl = PrepareDialog(*this, m_nIDTemplate, bytes);
    if (!impl)
        return -1;
    // Set before the dialog runs, because OnInitDialog may already call EndDialog, which goes by
    // this flag.
    impl->m_modal = true;
    HWND owner = m_pParentWnd ? HandleOf(*m_pParentWnd) : nullptr;
    // Blocks until the dialog ends, so the template bytes stay alive in the local vector for as
    // long as they are needed. The result is the value given to EndDialog, or -1 if the dialog
    // could not be created.
    const INT_PTR result = ::DialogBoxIndirectParamW(
        win32::Instance(), reinterpret_cast<LPCDLGTEMPLATEW>(bytes.data()), owner, DialogProc,
        reinterpret_cast<LPARAM>(this));
    DestroyWindow();
    return static_cast<int>(result);
}

bool CDialog::Create(unsigned nIDTemplate, CWnd* pParentWnd) {
    DestroyWindow();
    m_nIDTemplate = nIDTemplate;
    m_pParentWnd = pParentWnd;
    std::vector<WORD> bytes;
    DialogImpl* impl = PrepareDialog(*this, nIDTemplate, bytes);
    if (!impl)
        return false;
    HWND owner = pParentWnd ? HandleOf(*pParentWnd) : nullptr;
    HWND hwnd = ::CreateDialogIndirectParamW(win32::Instance(),
                                             reinterpret_cast<LPCDLGTEMPLATEW>(bytes.data()), owner,
                                             DialogProc, reinterpret_cast<LPARAM>(this));
    if (!hwnd) {
        DestroyWindow();
        return false;
    }
    return true;
}

// A modal dialog ends its loop and DoModal returns nResult. A modeless one is only hidden: its
// window and controls stay until it is destroyed. The result is recorded even when there is no
// window.
void CDialog::EndDialog(int nResult) {
    DialogImpl* impl = DialogImplOf(*this);
    if (!impl)
        return;
    impl->m_result = nResult;
    HWND hwnd = impl->Handle();
    if (!hwnd)
        return;
    if (impl->m_modal)
        ::EndDialog(hwnd, nResult);
    else
        ::ShowWindow(hwnd, SW_HIDE);
}

// Moves the focus with WM_NEXTDLGCTL instead of SetFocus, so that the dialog manager also updates
// the default button. TRUE says that the first parameter is a window handle and not a direction.
void CDialog::GotoDlgCtrl(int id) {
    HWND hwnd = HandleOf(*this);
    HWND control = hwnd ? ::GetDlgItem(hwnd, id) : nullptr;
    if (!control)
        return;
    ::SendMessageW(hwnd, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(control), TRUE);
    // An edit box also gets all its text selected (0 to -1), so that typing replaces it.
    bool found = false;
    if (DialogImplOf(*this)->KindOf(id, found) == ControlKind::Edit && found)
        ::SendMessageW(control, EM_SETSEL, 0, -1);
}
