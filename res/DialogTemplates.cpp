// The program's dialog templates: the address dialog, the searching notice and the control panel.
#include <iterator>

#include "platform/DialogTemplate.h"
#include "res/ControlPanelIds.h"
#include "res/Resource.h"
#include "res/SearchingNotice.h"

namespace {

// Describes three dialogs as constant tables and finds one by its number. Each template row holds
// the dialog's title, size, style and font, and points to a separate array of controls along with
// that array's length. A caller gets the template from FindDialogTemplate and walks its controls
// from there. The control numbers come from the shared headers, so the accessible texts can refer
// to the same controls.
constexpr const char* TEMPLATE_FONT = "MS Sans Serif";
constexpr int TEMPLATE_FONT_POINTS = 8;

// Every control is a visible child window; the tables add only what sets it apart.
constexpr unsigned long CONTROL = WS_CHILD | WS_VISIBLE;
// ES_AUTOHSCROLL lets the text scroll sideways; without it an edit control takes no more
// characters than fit its width.
constexpr unsigned long ADDRESS_BYTE_STYLE =
    CONTROL | ES_LEFT | ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP;

// The four numbers after the text are x, y, width and height in dialog units. The address boxes
// touch: each is 23 wide, so they start at 58, 81, 104 and 127 and end at 150, inside the dialog's
// 155.
const DialogControl ADDRESS_CONTROLS[] = {
    {ControlKind::Button, IDC_CONNECT, "Connect", 55, 26, 40, 14,
     CONTROL | BS_DEFPUSHBUTTON | WS_TABSTOP},
    {ControlKind::Edit, IDC_ADDRESS_BYTE1, "", 58, 7, 23, 14, ADDRESS_BYTE_STYLE},
    {ControlKind::Edit, IDC_ADDRESS_BYTE2, "", 81, 7, 23, 14, ADDRESS_BYTE_STYLE},
    {ControlKind::Edit, IDC_ADDRESS_BYTE3, "", 104, 7, 23, 14, ADDRESS_BYTE_STYLE},
    {ControlKind::Edit, IDC_ADDRESS_BYTE4, "", 127, 7, 23, 14, ADDRESS_BYTE_STYLE},
    {ControlKind::Static, IDC_STATIC, "IP Address:", 9, 10, 37, 8, CONTROL | SS_LEFT | WS_GROUP},
};

const DialogControl SEARCHING_CONTROLS[] = {
    {ControlKind::Static, IDC_STATIC, SEARCHING_NOTICE_TEXT, 29, 20, 84, 8,
     CONTROL | SS_LEFT | WS_GROUP},
};

// The panel's buttons take no tab stop: Tab moves between the list and the drop-down only.
constexpr unsigned long BUTTON = CONTROL | BS_PUSHBUTTON;
// Windows draws group boxes with its button class, which is why their rows say
// ControlKind::Button.
constexpr unsigned long GROUP_BOX = CONTROL | BS_GROUPBOX;
constexpr unsigned long LABEL = CONTROL | SS_LEFT;
// The sunken edge sets the changing fields apart from the plain labels.
constexpr unsigned long STATUS_FIELD = CONTROL | SS_LEFT | SS_SUNKEN;

// Walk and Look share the rows y = 49, 65 and 81; their columns are 34 and 26 units apart. Two
// buttons read "Stop", so only their numbers tell them apart, and the walking one is the default
// button, which is how Enter reaches it without a tab stop. LBS_NOTIFY makes the list report
// selections to the dialog, and LBS_SORT orders its strings, so an item's index need not follow
// the order of adding. The drop-down's height of 135 includes its opened list.
const DialogControl CONTROL_PANEL_CONTROLS[] = {
    {ControlKind::Button, IDC_PROGRAM_RUN, "Run", 227, 60, 29, 11, BUTTON},
    {ControlKind::Button, IDC_PROGRAM_STOP, "Stop", 227, 74, 29, 11, BUTTON},
    {ControlKind::Button, IDC_WALK_FORWARD_LEFT, "FL", 13, 49, 29, 11, BUTTON},
    {ControlKind::Button, IDC_WALK_FORWARD, "Fwd", 47, 49, 29, 11, BUTTON},
    {ControlKind::Button, IDC_WALK_FORWARD_RIGHT, "FR", 81, 49, 29, 11, BUTTON},
    {ControlKind::Button, IDC_TURN_LEFT, "Left", 13, 65, 29, 11, BUTTON},
    {ControlKind::Button, IDC_WALK_STOP, "Stop", 47, 65, 29, 11, CONTROL | BS_DEFPUSHBUTTON},
    {ControlKind::Button, IDC_TURN_RIGHT, "Right", 81, 65, 29, 11, BUTTON},
    {ControlKind::Button, IDC_WALK_BACKWARD_LEFT, "BL", 13, 81, 29, 11, BUTTON},
    {ControlKind::Button, IDC_WALK_BACKWARD, "Bwd", 47, 81, 29, 11, BUTTON},
    {ControlKind::Button, IDC_WALK_BACKWARD_RIGHT, "BR", 81, 81, 29, 11, BUTTON},
    {ControlKind::Button, IDC_LOOK_UP_LEFT, "UL", 133, 49, 20, 11, BUTTON},
    {ControlKind::Button, IDC_LOOK_UP, "Up", 159, 49, 20, 11, BUTTON},
    {ControlKind::Button, IDC_LOOK_UP_RIGHT, "UR", 185, 49, 20, 11, BUTTON},
    {ControlKind::Button, IDC_LOOK_LEFT, "L", 133, 65, 20, 11, BUTTON},
    {ControlKind::Button, IDC_LOOK_CENTRE, "Cent", 159, 65, 20, 11, BUTTON},
    {ControlKind::Button, IDC_LOOK_RIGHT, "R", 185, 65, 20, 11, BUTTON},
    {ControlKind::Button, IDC_LOOK_DOWN_LEFT, "DL", 133, 81, 20, 11, BUTTON},
    {ControlKind::Button, IDC_LOOK_DOWN, "Dwn", 159, 81, 20, 11, BUTTON},
    {ControlKind::Button, IDC_LOOK_DOWN_RIGHT, "DR", 185, 81, 20, 11, BUTTON},
    {ControlKind::Button, IDC_STAND, "Stand", 8, 101, 29, 11, BUTTON},
    {ControlKind::Button, IDC_SIT, "Sit", 43, 101, 29, 11, BUTTON},
    {ControlKind::Button, IDC_LIE, "Lie", 78, 101, 29, 11, BUTTON},
    {ControlKind::Button, IDC_QUIT, "Quit", 265, 7, 46, 23, BUTTON | BS_MULTILINE},
    {ControlKind::Button, IDC_STATIC, "Walk", 5, 40, 113, 57, GROUP_BOX},
    {ControlKind::Static, IDC_STATUS_LINE, "<< status >>", 124, 9, 98, 18, STATUS_FIELD},
    {ControlKind::Button, IDC_STATIC, "Look", 125, 40, 87, 58, GROUP_BOX},
    {ControlKind::Button, IDC_STATIC, "Program", 217, 50, 48, 40, GROUP_BOX},
    {ControlKind::Static, IDC_DISTANCE, "<distance>", 73, 6, 41, 10, STATUS_FIELD},
    {ControlKind::Static, IDC_STATIC, "Distance:", 39, 6, 31, 8, LABEL},
    {ControlKind::Static, IDC_PINK_BALL, "Pink?", 9, 7, 22, 10, STATUS_FIELD},
    {ControlKind::Static, IDC_BONE, "Bone?", 9, 18, 22, 10, STATUS_FIELD},
    {ControlKind::Static, IDC_CLIFF_DISTANCE, "<distance2>", 73, 18, 41, 10, STATUS_FIELD},
    {ControlKind::Static, IDC_STATIC, "Start Posture:", 139, 101, 44, 8, LABEL},
    {ControlKind::ListBox, IDC_ACTION_LIST, nullptr, 81, 117, 225, 139,
     CONTROL | LBS_NOTIFY | LBS_SORT | LBS_NOINTEGRALHEIGHT | WS_BORDER | WS_VSCROLL | WS_TABSTOP},
    {ControlKind::ComboBox, IDC_START_POSTURE, nullptr, 205, 99, 92, 135,
     CONTROL | CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP},
    {ControlKind::Static, IDC_STATIC, "Click Action to perform:", 6, 118, 74, 8, LABEL},
};

// std::size counts each control array at compile time, so a control added above is included
// without touching these rows. It must be given the same array as the pointer beside it.
// DS_SETFONT is the style that makes a dialog template's font apply.
const DialogTemplate TEMPLATES[] = {
    {IDD_ADDRESS_DIALOG, "Enter ROXU's IP Address", 0, 0, 155, 44,
     WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT, TEMPLATE_FONT,
     TEMPLATE_FONT_POINTS, ADDRESS_CONTROLS, static_cast<int>(std::size(ADDRESS_CONTROLS))},
    {IDD_SEARCHING_DIALOG, nullptr, 0, 0, 145, 48, WS_POPUP | WS_BORDER | DS_SETFONT, TEMPLATE_FONT,
     TEMPLATE_FONT_POINTS, SEARCHING_CONTROLS, static_cast<int>(std::size(SEARCHING_CONTROLS))},
    // No system menu: no close box, no window menu; a modal frame that does not resize.
    {IDD_CONTROL_PANEL, "ROXU VMB-7 Action Player", 0, 0, 318, 262,
     WS_POPUP | WS_CAPTION | DS_MODALFRAME | DS_SETFONT, TEMPLATE_FONT, TEMPLATE_FONT_POINTS,
     CONTROL_PANEL_CONTROLS, static_cast<int>(std::size(CONTROL_PANEL_CONTROLS))},
};

} // namespace

// The returned template and the controls it points to are constant and last for the whole run, so
// the caller owns nothing.
const DialogTemplate* FindDialogTemplate(unsigned id) {
    for (const DialogTemplate& t : TEMPLATES) {
        if (t.id == id)
            return &t;
    }
    // Numbers other than 130, 131 and 133 end here: 132, for example, matches no row and gives
    // nullptr.
    return nullptr;
}
