// Accessible names and descriptions of a dialog's widgets on Qt, from the program's table.
#pragma once

#include <QWidget>

#include "platform/DialogTemplate.h"

// Gives the dialog and its controls the names and descriptions that the program's table holds
// for the template.
void ApplyAccessibleTexts(QWidget* dialog, const DialogTemplate& dlgTemplate);

// After a control's text has changed: a control whose name carries its text is renamed, and
// assistive technology hears of it.
void AccessibleTextChanged(QWidget* control, const QString& text);
