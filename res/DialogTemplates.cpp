// The program's dialog templates: the address dialog and the searching notice.
#include <iterator>

#include "platform/DialogTemplate.h"
#include "res/Resource.h"

namespace {

constexpr const char* TEMPLATE_FONT = "MS Sans Serif";
constexpr int TEMPLATE_FONT_POINTS = 8;

// Every control is a visible child window; the tables add only what sets it apart.
constexpr unsigned long CONTROL = WS_CHILD | WS_VISIBLE;
constexpr unsigned long ADDRESS_BYTE_STYLE = CONTROL | ES_LEFT | ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP;

const DialogControl ADDRESS_CONTROLS[] = {
    {ControlKind::Button, IDC_CONNECT, "Connect", 55, 26, 40, 14, CONTROL | BS_DEFPUSHBUTTON | WS_TABSTOP},
    {ControlKind::Edit, IDC_ADDRESS_BYTE1, "", 58, 7, 23, 14, ADDRESS_BYTE_STYLE},
    {ControlKind::Edit, IDC_ADDRESS_BYTE2, "", 81, 7, 23, 14, ADDRESS_BYTE_STYLE},
    {ControlKind::Edit, IDC_ADDRESS_BYTE3, "", 104, 7, 23, 14, ADDRESS_BYTE_STYLE},
    {ControlKind::Edit, IDC_ADDRESS_BYTE4, "", 127, 7, 23, 14, ADDRESS_BYTE_STYLE},
    {ControlKind::Static, IDC_STATIC, "IP Address:", 9, 10, 37, 8, CONTROL | SS_LEFT | WS_GROUP},
};

const DialogControl SEARCHING_CONTROLS[] = {
    {ControlKind::Static, IDC_STATIC, "Searching for ROXU...", 29, 20, 84, 8, CONTROL | SS_LEFT | WS_GROUP},
};

const DialogTemplate TEMPLATES[] = {
    {IDD_ADDRESS_DIALOG, "Enter ROXU's IP Address", 0, 0, 155, 44,
     WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT, TEMPLATE_FONT,
     TEMPLATE_FONT_POINTS, ADDRESS_CONTROLS, static_cast<int>(std::size(ADDRESS_CONTROLS))},
    {IDD_SEARCHING_DIALOG, nullptr, 0, 0, 145, 48, WS_POPUP | WS_BORDER | DS_SETFONT,
     TEMPLATE_FONT, TEMPLATE_FONT_POINTS, SEARCHING_CONTROLS,
     static_cast<int>(std::size(SEARCHING_CONTROLS))},
};

} // namespace

const DialogTemplate* FindDialogTemplate(unsigned id) {
    for (const DialogTemplate& t : TEMPLATES) {
        if (t.id == id) return &t;
    }
    return nullptr;
}
