// The program's message boxes: one OK button, the exclamation icon, the application name above.
#pragma once

#include "platform/Wnd.h" // IDOK

#ifndef MB_OK
constexpr unsigned MB_OK = 0;
#endif
#ifndef MB_ICONEXCLAMATION
constexpr unsigned MB_ICONEXCLAMATION = 0x30;
#endif

// Modal; returns IDOK once the user has closed the box, or 0 when it could not be shown.
// The owner is the application's main window when one is registered.
int AfxMessageBox(const char* text, unsigned type = MB_OK);
// The same with a message string of the program's string table.
int AfxMessageBox(unsigned idPrompt, unsigned type = MB_OK);
