// The Win32 side of a dialog: its in-memory template, its modal state and its paint request.
#pragma once

#include <vector>

#include "platform/DialogTemplate.h"
#include "platform/win32/Win32Window.h"

// A DLGTEMPLATEEX with its items, built from one of the program's template tables. Push
// buttons also report their focus (BS_NOTIFY), so that the dialog can follow the default
// button the way Windows' own dialog manager does.
std::vector<WORD> BuildDialogTemplate(const DialogTemplate& t);

class DialogImpl : public Win32WndImpl {
public:
    explicit DialogImpl(const DialogTemplate& t);

    const DialogTemplate& Template() const { return m_template; }
    // The template's default push button, or 0.
    int DefaultId() const { return m_defaultId; }
    ControlKind KindOf(int id, bool& found) const;

    bool m_modal = false;
    int m_result = -1;
    // Set while the dialog answers WM_PAINT; a paint context began painting when m_painted.
    bool m_painting = false;
    bool m_painted = false;
    PAINTSTRUCT m_paint{};

private:
    const DialogTemplate& m_template;
    int m_defaultId = 0;
};

DialogImpl* DialogImplOf(const CWnd& wnd);
