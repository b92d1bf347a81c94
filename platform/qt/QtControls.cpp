// The combo box and the list box on Qt: QComboBox and QListWidget, quiet when the program acts.
#include <algorithm>

#include <QComboBox>
#include <QListWidget>
#include <QSignalBlocker>

#include "platform/ComboBox.h"
#include "platform/ListBox.h"
#include "platform/WindowStyles.h"
#include "platform/qt/QtWindow.h"

namespace {

QComboBox* ComboOf(const CWnd& wnd) {
    return qobject_cast<QComboBox*>(WidgetOf(wnd));
}
QListWidget* ListOf(const CWnd& wnd) {
    return qobject_cast<QListWidget*>(WidgetOf(wnd));
}

// The list's order: ASCII letters without regard to case, everything else by its value, so
// a blank sorts before letters and digits. It works on the list's own texts, so that a
// sorted insert converts nothing.
int CompareListTexts(QStringView a, QStringView b) {
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        char16_t ca = a[i].unicode(), cb = b[i].unicode();
        if (ca >= 'A' && ca <= 'Z') ca = static_cast<char16_t>(ca - 'A' + 'a');
        if (cb >= 'A' && cb <= 'Z') cb = static_cast<char16_t>(cb - 'A' + 'a');
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

} // namespace

int CComboBox::AddString(const char* text) {
    QComboBox* box = ComboOf(*this);
    if (!box)
        return CB_ERR;
    const QSignalBlocker quiet(box);
    const int selected = box->currentIndex();
    box->addItem(QString::fromUtf8(text ? text : ""));
    // Qt selects the first item added to an empty box; Windows selects nothing.
    box->setCurrentIndex(selected);
    return box->count() - 1;
}

int CComboBox::GetCount() const {
    QComboBox* box = ComboOf(*this);
    return box ? box->count() : CB_ERR;
}

int CComboBox::GetCurSel() const {
    QComboBox* box = ComboOf(*this);
    return box && box->currentIndex() >= 0 ? box->currentIndex() : CB_ERR;
}

int CComboBox::SetCurSel(int index) {
    QComboBox* box = ComboOf(*this);
    if (!box || index < -1 || index >= box->count())
        return CB_ERR;
    const QSignalBlocker quiet(box);
    box->setCurrentIndex(index);
    return index < 0 ? CB_ERR : index;
}

std::string CComboBox::GetLBText(int index) const {
    QComboBox* box = ComboOf(*this);
    return box && index >= 0 && index < box->count() ? box->itemText(index).toStdString()
                                                     : std::string();
}

void CListBox::ResetContent() {
    QListWidget* list = ListOf(*this);
    if (!list)
        return;
    const QSignalBlocker quiet(list);
    list->clear();
}

int CListBox::AddString(const char* text) {
    QListWidget* list = ListOf(*this);
    if (!list)
        return LB_ERR;
    const QString item = QString::fromUtf8(text ? text : "");
    int position = list->count();
    if (ControlStyle(list) & LBS_SORT) {
        // After every item that sorts before it or equals it.
        int low = 0, high = list->count();
        while (low < high) {
            const int mid = (low + high) / 2;
            if (CompareListTexts(list->item(mid)->text(), item) <= 0)
                low = mid + 1;
            else
                high = mid;
        }
        position = low;
    }
    const QSignalBlocker quiet(list);
    list->insertItem(position, item);
    return position;
}

int CListBox::GetCount() const {
    QListWidget* list = ListOf(*this);
    return list ? list->count() : LB_ERR;
}

std::string CListBox::GetText(int index) const {
    QListWidget* list = ListOf(*this);
    QListWidgetItem* item = list ? list->item(index) : nullptr;
    return item ? item->text().toStdString() : std::string();
}

int CListBox::SetItemData(int index, DWORD_PTR data) {
    QListWidget* list = ListOf(*this);
    QListWidgetItem* item = list ? list->item(index) : nullptr;
    if (!item)
        return LB_ERR;
    // The number is not shown, so the views need not hear of it.
    const QSignalBlocker quiet(list->model());
    item->setData(Qt::UserRole, QVariant::fromValue<qulonglong>(data));
    return 0;
}

DWORD_PTR CListBox::GetItemData(int index) const {
    QListWidget* list = ListOf(*this);
    QListWidgetItem* item = list ? list->item(index) : nullptr;
    if (!item)
        return static_cast<DWORD_PTR>(LB_ERR);
    return static_cast<DWORD_PTR>(item->data(Qt::UserRole).toULongLong());
}

int CListBox::GetCurSel() const {
    // The selected item, not Qt's current one: a list that gets the focus makes its first
    // item current without selecting it, and Windows shows no selection then.
    QListWidget* list = ListOf(*this);
    if (!list)
        return LB_ERR;
    const QList<QListWidgetItem*> selected = list->selectedItems();
    return selected.isEmpty() ? LB_ERR : list->row(selected.first());
}

int CListBox::SetCurSel(int index) {
    QListWidget* list = ListOf(*this);
    if (!list || index < -1 || index >= list->count())
        return LB_ERR;
    const QSignalBlocker quiet(list);
    if (index < 0) {
        list->clearSelection();
        list->setCurrentRow(-1);
        return LB_ERR;
    }
    list->setCurrentRow(index);
    return index;
}
