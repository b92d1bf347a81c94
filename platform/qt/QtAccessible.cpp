// Accessible names and descriptions on Qt: the table's texts set on the widgets, status fields
// renamed as their texts change.
#include "platform/qt/QtAccessible.h"

#include <QAbstractItemView>
#include <QComboBox>

#include "platform/AccessibleText.h"
#include "platform/qt/QtWindow.h"

namespace {

// Where a control whose name carries its text keeps the table's part of the name.
constexpr const char* NAME_PROPERTY = "roxuAccessibleName";
// Between the table's name and the shown text: a screen reader pauses there.
constexpr const char* NAME_TEXT_SEPARATOR = ", ";

QString NameWithText(const QString& name, const QString& text) {
    return text.isEmpty() ? name : name + NAME_TEXT_SEPARATOR + text;
}

QString TextOfLabel(const QWidget* w) {
    return w->property("text").toString();
}

} // namespace

void ApplyAccessibleTexts(QWidget* dialog, const DialogTemplate& t) {
    if (const AccessibleText* own = FindAccessibleText(t.id, ACCESSIBLE_WINDOW)) {
        dialog->setAccessibleName(QString::fromUtf8(own->name));
        if (own->description)
            dialog->setAccessibleDescription(QString::fromUtf8(own->description));
    }
    for (int i = 0; i < t.controlCount; ++i) {
        const int id = t.controls[i].id;
        if (id == IDC_STATIC)
            continue;
        const AccessibleText* a = FindAccessibleText(t.id, id);
        QWidget* w =
            a ? dialog->findChild<QWidget*>(ControlObjectName(id), Qt::FindDirectChildrenOnly)
              : nullptr;
        if (!w)
            continue;
        const QString name = QString::fromUtf8(a->name);
        if (a->withText) {
            w->setProperty(NAME_PROPERTY, name);
            w->setAccessibleName(NameWithText(name, TextOfLabel(w)));
        } else {
            w->setAccessibleName(name);
        }
        if (a->description)
            w->setAccessibleDescription(QString::fromUtf8(a->description));
        // The dropped-down list is a window of its own, read by itself once it opens.
        if (auto* combo = qobject_cast<QComboBox*>(w))
            combo->view()->setAccessibleName(name);
    }
}

void AccessibleTextChanged(QWidget* control, const QString& text) {
    const QVariant name = control->property(NAME_PROPERTY);
    if (!name.isValid())
        return;
    const QString renamed = NameWithText(name.toString(), text);
    if (control->accessibleName() == renamed)
        return;
    control->setAccessibleName(renamed);
}
