// Accessible names and descriptions of the dialogs' controls, read by screen readers in place of
// the terse texts the templates show ("FL", "Cent", "Dwn").
#include "platform/AccessibleText.h"
#include "res/ControlPanelIds.h"
#include "res/Resource.h"
#include "res/SearchingNotice.h"

namespace {

// Matches a dialog number and a control number to one row of a constant table and hands out a
// pointer to that row. Each row carries a name, a description and a flag, which is true for the
// panel's five status fields and false for the rest. The searching notice has a row of its own
// under ACCESSIBLE_WINDOW, which names the dialog as a whole, and nullptr there means it has no
// description. Its name is the same constant the template shows, so the spoken and the visible
// line cannot drift apart. The table never changes, so lookups need no set-up and no order of
// calls.
const AccessibleText TEXTS[] = {
    // The address dialog: the four boxes carry no label of their own.
    {IDD_ADDRESS_DIALOG, IDC_CONNECT, "Connect", "Connects to the robot at this address", false},
    {IDD_ADDRESS_DIALOG, IDC_ADDRESS_BYTE1, "First part of the robot's address",
     "A number from 0 to 255", false},
    {IDD_ADDRESS_DIALOG, IDC_ADDRESS_BYTE2, "Second part of the robot's address",
     "A number from 0 to 255", false},
    {IDD_ADDRESS_DIALOG, IDC_ADDRESS_BYTE3, "Third part of the robot's address",
     "A number from 0 to 255", false},
    {IDD_ADDRESS_DIALOG, IDC_ADDRESS_BYTE4, "Fourth part of the robot's address",
     "A number from 0 to 255", false},

    // The searching notice has no caption: its line names it.
    {IDD_SEARCHING_DIALOG, ACCESSIBLE_WINDOW, SEARCHING_NOTICE_TEXT, nullptr, false},

    // The panel's Walk group.
    {IDD_CONTROL_PANEL, IDC_WALK_FORWARD_LEFT, "Walk forward-left",
     "The robot walks forward and to the left until it is stopped", false},
    {IDD_CONTROL_PANEL, IDC_WALK_FORWARD, "Walk forward",
     "The robot walks straight ahead until it is stopped", false},
    {IDD_CONTROL_PANEL, IDC_WALK_FORWARD_RIGHT, "Walk forward-right",
     "The robot walks forward and to the right until it is stopped", false},
    {IDD_CONTROL_PANEL, IDC_TURN_LEFT, "Turn left", "The robot turns on the spot to its left",
     false},
    {IDD_CONTROL_PANEL, IDC_WALK_STOP, "Stop walking",
     "The robot stops walking or turning; Enter presses it", false},
    {IDD_CONTROL_PANEL, IDC_TURN_RIGHT, "Turn right", "The robot turns on the spot to its right",
     false},
    {IDD_CONTROL_PANEL, IDC_WALK_BACKWARD_LEFT, "Walk back-left",
     "The robot walks backward and to the left until it is stopped", false},
    {IDD_CONTROL_PANEL, IDC_WALK_BACKWARD, "Walk back",
     "The robot walks straight back until it is stopped", false},
    {IDD_CONTROL_PANEL, IDC_WALK_BACKWARD_RIGHT, "Walk back-right",
     "The robot walks backward and to the right until it is stopped", false},

    // The Look group: where the robot points its head.
    {IDD_CONTROL_PANEL, IDC_LOOK_UP_LEFT, "Look up-left", "The robot turns its head up and left",
     false},
    {IDD_CONTROL_PANEL, IDC_LOOK_UP, "Look up", "The robot raises its head", false},
    {IDD_CONTROL_PANEL, IDC_LOOK_UP_RIGHT, "Look up-right", "The robot turns its head up and right",
     false},
    {IDD_CONTROL_PANEL, IDC_LOOK_LEFT, "Look left", "The robot turns its head left", false},
    {IDD_CONTROL_PANEL, IDC_LOOK_CENTRE, "Look centre", "The robot looks straight ahead", false},
    {IDD_CONTROL_PANEL, IDC_LOOK_RIGHT, "Look right", "The robot turns its head right", false},
    {IDD_CONTROL_PANEL, IDC_LOOK_DOWN_LEFT, "Look down-left",
     "The robot turns its head down and left", false},
    {IDD_CONTROL_PANEL, IDC_LOOK_DOWN, "Look down", "The robot lowers its head", false},
    {IDD_CONTROL_PANEL, IDC_LOOK_DOWN_RIGHT, "Look down-right",
     "The robot turns its head down and right", false},

    // Postures, the stored program and Quit.
    {IDD_CONTROL_PANEL, IDC_STAND, "Stand", "The robot stands; its actions are listed", false},
    {IDD_CONTROL_PANEL, IDC_SIT, "Sit", "The robot sits; its actions are listed", false},
    {IDD_CONTROL_PANEL, IDC_LIE, "Lie down", "The robot lies down; its actions are listed", false},
    {IDD_CONTROL_PANEL, IDC_PROGRAM_RUN, "Run the stored program",
     "Starts the program on the robot's memory card", false},
    {IDD_CONTROL_PANEL, IDC_PROGRAM_STOP, "End the stored program",
     "Ends the program on the robot's memory card", false},
    {IDD_CONTROL_PANEL, IDC_QUIT, "Quit", "Closes the panel; the robot keeps doing what it does",
     false},

    // The status fields: their texts change every few seconds.
    {IDD_CONTROL_PANEL, IDC_PINK_BALL, "Ball seen",
     "PINK while the robot sees its pink ball, empty while it does not", true},
    {IDD_CONTROL_PANEL, IDC_BONE, "Bone seen",
     "BONE while the robot sees its bone, empty while it does not", true},
    {IDD_CONTROL_PANEL, IDC_DISTANCE, "Distance", "To what is in front of the robot", true},
    {IDD_CONTROL_PANEL, IDC_CLIFF_DISTANCE, "Cliff distance",
     "To the floor ahead of the robot's feet", true},
    {IDD_CONTROL_PANEL, IDC_STATUS_LINE, "Battery",
     "The battery's charge, and Performing while the robot is busy", true},

    // The action browser.
    {IDD_CONTROL_PANEL, IDC_START_POSTURE, "Start posture",
     "The actions listed are those that start in this posture", false},
    {IDD_CONTROL_PANEL, IDC_ACTION_LIST, "Actions",
     "Choosing an action plays it; POS CHANGE marks one that ends in another posture", false},
};

} // namespace

// Scans the table from the top and returns the first row that fits both numbers, so a second row
// for the same pair would never be reached. The result points into the table, which lasts as long
// as the program: callers may keep the pointer and must not free it.
const AccessibleText* FindAccessibleText(unsigned dialogId, int controlId) {
    // Taken by reference because the address of t is returned: it must be the address of the
    // table's row, not of a copy that ends with the loop.
    for (const AccessibleText& t : TEXTS) {
        // Both numbers must match, since control numbers repeat between dialogs. Number 1032 is
        // IDC_CONNECT in dialog 130 and IDC_BONE in dialog 133: asking for 133 and 1032 passes
        // over the "Connect" row, whose dialog is 130, and goes on to "Bone seen".
        if (t.dialogId == dialogId && t.controlId == controlId)
            return &t;
    }
    // Reached for a pair without a row, such as the panel's labels and group boxes under
    // IDC_STATIC, so callers must check for nullptr before they read a name.
    return nullptr;
}
