// The list box and the drop-down list of the dialogs on Qt, as the dialog builder makes them.
#pragma once

#include <QWidget>
#include <functional>

// A list box with the template's style. notify runs once for each change of the current item
// that the user makes, by key or click, as the platform's list box reports it.
QWidget* NewListBox(QWidget* parent, unsigned long style, std::function<void()> notify);

// A drop-down list whose template height, in pixels, includes its dropped-down list. notify
// runs once for each change of the selection that the user makes.
QWidget* NewComboBox(QWidget* parent, int templateHeight, std::function<void()> notify);
