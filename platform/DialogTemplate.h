// Dialog templates as data: the window, its controls in tab order, positions in dialog units.
#pragma once

#include "platform/WindowStyles.h"

enum class ControlKind { Button, Edit, Static, ListBox, ComboBox };

struct DialogControl {
    ControlKind kind;
    int id; // IDC_STATIC for a control the program never addresses
    const char* text;
    short x, y, cx, cy;  // dialog units
    unsigned long style; // WS_*, BS_*, ES_*, SS_*, LBS_*, CBS_* bits
};

struct DialogTemplate {
    unsigned id;
    const char* caption; // nullptr: no caption bar
    short x, y, cx, cy;  // dialog units; cx and cy are the client area
    unsigned long style;
    const char* fontName;
    int fontPointSize;
    const DialogControl* controls; // template order, which is the tab order
    int controlCount;
};

// The program's resources, which the program itself supplies (res/): the dialog template
// with a number, the text of a message string and an icon. nullptr when there is none.
const DialogTemplate* FindDialogTemplate(unsigned id);
const char* FindStringResource(unsigned id);
// The bytes of an icon resource, as a Windows .ico file holds them; false without one.
bool FindIconResource(unsigned id, const unsigned char*& data, unsigned& size);
