// What assistive technology reads for a template's controls where their own text says too little.
#pragma once

// The id that stands for the dialog's own window in the table rather than one of its controls.
constexpr int ACCESSIBLE_WINDOW = 0;

struct AccessibleText {
    unsigned dialogId;
    int controlId;           // a control of that dialog's template, or ACCESSIBLE_WINDOW
    const char* name;        // read instead of the control's own text
    const char* description; // what the control does or shows; nullptr where the name says it
    // The control's text changes while the window is open (a status field): its current text
    // is read after the name, and each change is announced.
    bool withText;
};

// The program's entry for that control of that dialog (res/), or nullptr: the control's own
// text is its name.
const AccessibleText* FindAccessibleText(unsigned dialogId, int controlId);
