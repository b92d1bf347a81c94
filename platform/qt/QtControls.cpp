// The combo box and the list box on Qt: their keys, notices and refills as the platform's own.
#include "platform/qt/QtControls.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <typeinfo>
#include <utility>
#include <vector>

#include <QAbstractListModel>
#include <QComboBox>
#include <QKeyEvent>
#include <QListView>
#include <QMouseEvent>
#include <QProxyStyle>

#include "platform/ComboBox.h"
#include "platform/CompareItemTexts.h"
#include "platform/ListBox.h"
#include "platform/WindowStyles.h"
#include "platform/qt/QtWindow.h"

namespace {

// The list's order is CompareItemTexts'. Texts are compared by their sort keys, folded once
// when the item comes, so that comparing is a plain comparison of bytes.
void AppendSortKey(std::string& keys, std::string_view text) {
    const size_t start = keys.size();
    keys.append(text);
    for (size_t i = start; i < keys.size(); ++i)
        keys[i] = static_cast<char>(FoldItemText(keys[i]));
}

// What a list of either control looks like to a key.
struct KeyedList {
    int count;
    int caret;    // the item with the focus rectangle
    int selected; // -1 for none
    int page;     // items in one page, at least 1
    std::function<QString(int)> text;
};

// The items that a key selects, in order, as the platform's lists choose them; each one
// selected is reported. The arrows move the caret by one, Home and End go to the ends, Page
// Up and Page Down by a page less one, and a typed character to the next item after the caret
// that starts with it, round to the top. A caret whose item is not selected (after a refill,
// or before the first choice) is selected first, whatever the arrow; the space bar selects
// it too, before its search for an item that starts with a blank. Nothing for a key that the
// control leaves to Qt (Tab, Enter, Escape, keys with Alt or Ctrl and a character).
std::optional<std::vector<int>> KeySelects(const QKeyEvent& e, const KeyedList& list) {
    if (e.modifiers() & Qt::AltModifier)
        return std::nullopt;
    const int last = list.count - 1;
    const int caret = std::clamp(list.caret, 0, std::max(last, 0));
    const bool unselectedCaret = list.count > 0 && list.selected != caret;
    int target = 0;
    switch (e.key()) {
    case Qt::Key_Home:
        target = 0;
        break;
    case Qt::Key_End:
        target = last;
        break;
    case Qt::Key_Up:
    case Qt::Key_Left:
        target = caret - 1;
        break;
    case Qt::Key_Down:
    case Qt::Key_Right:
        target = caret + 1;
        break;
    case Qt::Key_PageUp:
        target = caret - list.page + 1;
        break;
    case Qt::Key_PageDown:
        target = caret + list.page - 1;
        break;
    default: {
        const QString typed = e.text();
        if (typed.size() != 1 || !typed[0].isPrint() || (e.modifiers() & Qt::ControlModifier))
            return std::nullopt;
        std::vector<int> selects;
        if (typed[0] == ' ' && unselectedCaret)
            selects.push_back(caret);
        for (int k = 1; k <= list.count; ++k) {
            const int i = (caret + k) % list.count;
            if (list.text(i).startsWith(typed[0], Qt::CaseInsensitive)) {
                selects.push_back(i);
                break;
            }
        }
        return selects;
    }
    }
    if (list.count == 0)
        return std::vector<int>();
    return std::vector<int>{unselectedCaret ? caret : std::clamp(target, 0, last)};
}

// ---- The list box ---------------------------------------------------------------------------

// The list box's items, kept as the program gives them: their texts one after another in one
// buffer (and their sort keys in another), each item where it was first stored, and a vector
// of their places in the order shown, so that an insert moves four bytes an item and
// allocates nothing. A text becomes Qt's only when the view shows it.
//
// A refill (reset, then inserts) is told to Qt once, when it is over, rather than once per
// insert. Qt is told at once that the list is empty, and sees the rows it has been told of
// and no others until the new ones are published together, so that whatever looks in the
// meantime (the view, a screen reader, a test) finds a list that agrees with itself. They
// are published when the event loop comes round, before any event of the view or its
// viewport, or when anyone counts the model's rows (every index is made through the count).
class ListBoxModel : public QAbstractListModel {
public:
    ListBoxModel(QObject* parent, bool sorted) : QAbstractListModel(parent), m_sorted(sorted) {}

    int rowCount(const QModelIndex& parent = QModelIndex()) const override {
        if (parent.isValid())
            return 0;
        // Publishing changes only what Qt has been told, not the items.
        const_cast<ListBoxModel*>(this)->Publish();
        return m_shown;
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() < 0 || index.row() >= m_shown)
            return {};
        if (role == Qt::DisplayRole)
            return DisplayText(index.row());
        if (role == Qt::UserRole)
            return QVariant::fromValue<qulonglong>(Data(index.row()));
        return {};
    }

    int Count() const { return static_cast<int>(m_order.size()); }
    bool Has(int position) const { return position >= 0 && position < Count(); }
    std::string_view Text(int position) const {
        const Item& item = ItemAt(position);
        return std::string_view(m_texts).substr(item.offset, item.length);
    }
    QString DisplayText(int position) const {
        const std::string_view text = Text(position);
        return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    }
    DWORD_PTR Data(int position) const { return ItemAt(position).data; }
    void SetData(int position, DWORD_PTR data) { ItemAt(position).data = data; }

    // Starts a refill, or starts one under way again.
    void Clear() {
        if (!m_refilling) {
            beginResetModel();
            ClearItems();
            m_shown = 0;
            endResetModel();
            m_refilling = true;
            QMetaObject::invokeMethod(
                this, [this] { Publish(); }, Qt::QueuedConnection);
        }
        ClearItems();
    }

    // A sorted list puts the text after every item that sorts before it or equals it.
    int Add(std::string_view text) {
        const auto offset = static_cast<std::uint32_t>(m_texts.size());
        m_texts.append(text);
        AppendSortKey(m_keys, text);
        auto at = m_order.end();
        if (m_sorted) {
            const std::string_view keys(m_keys);
            const std::string_view key = keys.substr(offset);
            at = std::upper_bound(m_order.begin(), m_order.end(), key,
                                  [this, keys](std::string_view k, std::uint32_t place) {
                                      const Item& item = m_items[place];
                                      return k < keys.substr(item.offset, item.length);
                                  });
        }
        const int position = static_cast<int>(at - m_order.begin());
        if (!m_refilling)
            beginInsertRows(QModelIndex(), position, position);
        m_order.insert(at, static_cast<std::uint32_t>(m_items.size()));
        m_items.push_back({offset, static_cast<std::uint32_t>(text.size()), 0});
        if (!m_refilling) {
            m_shown = Count();
            endInsertRows();
        }
        return position;
    }

    // Ends a refill, if one is under way: Qt learns of the new items now.
    void Publish() {
        if (!m_refilling)
            return;
        m_refilling = false;
        beginResetModel();
        m_shown = Count();
        endResetModel();
    }

protected:
    // The view and its viewport are watched: any event of theirs finds the items published.
    bool eventFilter(QObject*, QEvent*) override {
        Publish();
        return false;
    }

private:
    struct Item {
        std::uint32_t offset; // in m_texts
        std::uint32_t length;
        DWORD_PTR data;
    };

    void ClearItems() {
        m_texts.clear();
        m_keys.clear();
        m_items.clear();
        m_order.clear();
    }
    const Item& ItemAt(int position) const {
        return m_items[m_order[static_cast<size_t>(position)]];
    }
    Item& ItemAt(int position) { return m_items[m_order[static_cast<size_t>(position)]]; }

    std::string m_texts;
    std::string m_keys;        // the texts with their letters in lower case, at the same offsets
    std::vector<Item> m_items; // in the order stored
    std::vector<std::uint32_t> m_order; // m_items' places, in the order shown
    bool m_sorted;
    int m_shown = 0; // the items that Qt has been told of: all of them, but during a refill
    bool m_refilling = false;
};

class ListBoxView : public QListView {
public:
    ListBoxView(QWidget* parent, unsigned long style, std::function<void()> notify)
        : QListView(parent),
          m_notify((style & LBS_NOTIFY) ? std::move(notify) : std::function<void()>()) {
        // Made here, not before the view is: making it sends the view an event.
        m_model = new ListBoxModel(this, (style & LBS_SORT) != 0);
        setModel(m_model);
        installEventFilter(m_model);
        viewport()->installEventFilter(m_model);
        setSelectionMode(QAbstractItemView::SingleSelection);
        setUniformItemSizes(true);
        setVerticalScrollBarPolicy((style & WS_VSCROLL) ? Qt::ScrollBarAsNeeded
                                                        : Qt::ScrollBarAlwaysOff);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }

    // The events of a view on its way out must not reach the items any more.
    ~ListBoxView() override {
        removeEventFilter(m_model);
        viewport()->removeEventFilter(m_model);
    }

    ListBoxModel* Items() const { return m_model; }

    // Empties the list; Qt is told at once, and the selection and the caret go with the items.
    void Empty() { m_model->Clear(); }

    int Selected() const {
        const QModelIndexList rows = selectionModel()->selectedRows();
        return rows.isEmpty() ? LB_ERR : rows.first().row();
    }

    // Selects a row (-1: none) for the program, without a notice; the caret stays on a
    // deselected item, as the platform leaves it.
    void SelectForProgram(int row) {
        if (row < 0) {
            selectionModel()->clearSelection();
            return;
        }
        Select(row);
    }

protected:
    void keyPressEvent(QKeyEvent* e) override {
        const auto selects = KeySelects(*e, {m_model->Count(), Caret(), Selected(), PageSize(),
                                             [this](int i) { return m_model->DisplayText(i); }});
        if (!selects) {
            QListView::keyPressEvent(e);
            return;
        }
        e->accept();
        // The platform reports every key that selects, even the item that was selected.
        for (const int row : *selects) {
            Select(row);
            Notify();
        }
    }

    // A click reports once, when the button comes up, whether or not it moved the selection;
    // a drag across items reports where it ended. The second click of a double click reports
    // nothing more.
    void mousePressEvent(QMouseEvent* e) override {
        QListView::mousePressEvent(e);
        m_pressedOnItem =
            e->button() == Qt::LeftButton && indexAt(e->position().toPoint()).isValid();
    }
    void mouseDoubleClickEvent(QMouseEvent* e) override {
        QListView::mouseDoubleClickEvent(e);
        m_pressedOnItem = false;
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        QListView::mouseReleaseEvent(e);
        if (e->button() != Qt::LeftButton || !m_pressedOnItem)
            return;
        m_pressedOnItem = false;
        if (Selected() >= 0)
            Notify();
    }

    // One item is selected at a time; Ctrl does not take it away, as on the platform.
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                         const QEvent* e) const override {
        if (!index.isValid() || (e && e->type() == QEvent::MouseButtonRelease))
            return QItemSelectionModel::NoUpdate;
        return QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows;
    }

private:
    // After a refill the caret rests on the first item.
    int Caret() const {
        const QModelIndex current = currentIndex();
        return current.isValid() ? current.row() : 0;
    }
    int PageSize() const {
        const int row = m_model->Count() > 0 ? sizeHintForRow(0) : 0;
        return row > 0 ? std::max(1, viewport()->height() / row) : 1;
    }
    void Select(int row) {
        const QModelIndex index = m_model->index(row);
        selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                     QItemSelectionModel::Rows);
        scrollTo(index);
    }
    void Notify() {
        if (m_notify)
            m_notify();
    }

    ListBoxModel* m_model = nullptr;
    std::function<void()> m_notify;
    bool m_pressedOnItem = false;
};

// ---- The drop-down list ---------------------------------------------------------------------

// The dropped-down list opens below the box (above it where the screen ends), at most as tall
// as the template allows, rather than as a menu over the box as tall as the screen.
class DropDownStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        if (hint == QStyle::SH_ComboBox_Popup)
            return 0;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

class ComboBoxControl : public QComboBox {
public:
    ComboBoxControl(QWidget* parent, int templateHeight, std::function<void()> notify)
        : QComboBox(parent), m_templateHeight(templateHeight), m_notify(std::move(notify)) {
        auto* style = new DropDownStyle;
        style->setParent(this);
        setStyle(style);
        setEditable(false);
        // A click on an item of the dropped-down list, or the wheel on the box.
        connect(this, &QComboBox::activated, this, [this] { Notify(); });
        // Keys in the dropped-down list come here before Qt's own handling of them, and so
        // does the mouse passing over its items.
        view()->installEventFilter(this);
        view()->viewport()->installEventFilter(this);
        LimitDroppedHeight();
    }

    void showPopup() override {
        m_hoveredRow = -1;
        LimitDroppedHeight();
        QComboBox::showPopup();
        // The frame around the items is known only now; keep the whole list within bounds.
        QWidget* popup = view()->window();
        const int allowed = DroppedHeight();
        if (popup->height() > allowed) {
            QRect r = popup->geometry();
            if (r.top() >= mapToGlobal(QPoint(0, 0)).y())
                r.setHeight(allowed);
            else
                r.setTop(r.bottom() - allowed + 1);
            popup->setGeometry(r);
            view()->scrollTo(view()->currentIndex());
        }
    }

protected:
    void resizeEvent(QResizeEvent* e) override {
        QComboBox::resizeEvent(e);
        LimitDroppedHeight();
    }

    void keyPressEvent(QKeyEvent* e) override {
        if (OpenOrClose(*e)) {
            showPopup();
            return;
        }
        if (!MoveByKey(e))
            QComboBox::keyPressEvent(e);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == view()->viewport() && event->type() == QEvent::MouseMove) {
            const QModelIndex under =
                view()->indexAt(static_cast<QMouseEvent*>(event)->position().toPoint());
            if (under.isValid())
                m_hoveredRow = under.row();
        }
        const bool keyPress = event->type() == QEvent::KeyPress;
        if (watched != view() || (!keyPress && event->type() != QEvent::ShortcutOverride))
            return QComboBox::eventFilter(watched, event);
        auto* e = static_cast<QKeyEvent*>(event);
        const bool enter = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
        // The keys that close the list leave the selection where the arrows put it, and
        // report nothing more. Qt would take Enter as a choice (before the key press, while
        // it asks whether the key is a shortcut).
        if (enter || e->key() == Qt::Key_Escape || OpenOrClose(*e)) {
            e->accept();
            if (keyPress)
                hidePopup();
            return true;
        }
        return keyPress && MoveByKey(e);
    }

private:
    static bool OpenOrClose(const QKeyEvent& e) {
        if (e.key() == Qt::Key_F4)
            return (e.modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
        return (e.key() == Qt::Key_Down || e.key() == Qt::Key_Up) &&
               (e.modifiers() & Qt::AltModifier);
    }

    // Whether the key moved the selection (or was one that could and found nothing).
    bool MoveByKey(QKeyEvent* e) {
        // In the dropped-down list the item that the mouse passed over last is the one the
        // keys move on from, as the platform's list selects what the mouse passes over.
        const int selected =
            view()->isVisible() && m_hoveredRow >= 0 ? m_hoveredRow : currentIndex();
        m_hoveredRow = -1;
        const auto selects = KeySelects(*e, {count(), selected < 0 ? 0 : selected, selected,
                                             m_visibleRows, [this](int i) { return itemText(i); }});
        if (!selects)
            return false;
        e->accept();
        // Every key that selects reports, the one that selects the selected item too.
        for (const int row : *selects) {
            setCurrentIndex(row);
            if (view()->isVisible()) {
                const QModelIndex index = model()->index(row, modelColumn(), rootModelIndex());
                view()->setCurrentIndex(index);
                view()->scrollTo(index);
            }
            Notify();
        }
        return true;
    }

    int DroppedHeight() const { return std::max(m_templateHeight - height(), 1); }

    // As many whole rows as the dropped-down list's share of the template holds.
    void LimitDroppedHeight() {
        const int row = std::max(view()->sizeHintForRow(0), fontMetrics().height());
        const int frame = 2 * (view()->frameWidth() + view()->window()->contentsMargins().top());
        m_visibleRows = std::max(1, (DroppedHeight() - frame) / std::max(row, 1));
        setMaxVisibleItems(m_visibleRows);
    }

    void Notify() {
        if (m_notify)
            m_notify();
    }

    int m_templateHeight;
    int m_visibleRows = 1;
    int m_hoveredRow = -1; // in the dropped-down list, since it opened or since the last key
    std::function<void()> m_notify;
};

QComboBox* ComboOf(const CWnd& wnd) {
    return qobject_cast<QComboBox*>(WidgetOf(wnd));
}
// The list's own type, looked at directly: it is asked for on every insert of a refill.
ListBoxView* ListOf(const CWnd& wnd) {
    QWidget* w = WidgetOf(wnd);
    return w && typeid(*w) == typeid(ListBoxView) ? static_cast<ListBoxView*>(w) : nullptr;
}

} // namespace

QWidget* NewListBox(QWidget* parent, unsigned long style, std::function<void()> notify) {
    return new ListBoxView(parent, style, std::move(notify));
}

QWidget* NewComboBox(QWidget* parent, int templateHeight, std::function<void()> notify) {
    return new ComboBoxControl(parent, templateHeight, std::move(notify));
}

int CComboBox::AddString(const char* text) {
    QComboBox* box = ComboOf(*this);
    if (!box)
        return CB_ERR;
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
    // Notices come from the user's keys and clicks only, never from here.
    box->setCurrentIndex(index);
    return index < 0 ? CB_ERR : index;
}

std::string CComboBox::GetLBText(int index) const {
    QComboBox* box = ComboOf(*this);
    return box && index >= 0 && index < box->count() ? box->itemText(index).toStdString()
                                                     : std::string();
}

void CListBox::ResetContent() {
    if (ListBoxView* list = ListOf(*this))
        list->Empty();
}

int CListBox::AddString(const char* text) {
    ListBoxView* list = ListOf(*this);
    return list ? list->Items()->Add(text ? text : "") : LB_ERR;
}

int CListBox::GetCount() const {
    ListBoxView* list = ListOf(*this);
    return list ? list->Items()->Count() : LB_ERR;
}

std::string CListBox::GetText(int index) const {
    ListBoxView* list = ListOf(*this);
    return list && list->Items()->Has(index) ? std::string(list->Items()->Text(index))
                                             : std::string();
}

int CListBox::SetItemData(int index, DWORD_PTR data) {
    ListBoxView* list = ListOf(*this);
    if (!list || !list->Items()->Has(index))
        return LB_ERR;
    // The number is not shown, so the view need not hear of it.
    list->Items()->SetData(index, data);
    return 0;
}

DWORD_PTR CListBox::GetItemData(int index) const {
    ListBoxView* list = ListOf(*this);
    return list && list->Items()->Has(index) ? list->Items()->Data(index)
                                             : static_cast<DWORD_PTR>(LB_ERR);
}

int CListBox::GetCurSel() const {
    // The selected item, not Qt's current one: a list that gets the focus makes its first
    // item current without selecting it, and Windows shows no selection then.
    ListBoxView* list = ListOf(*this);
    return list ? list->Selected() : LB_ERR;
}

int CListBox::SetCurSel(int index) {
    ListBoxView* list = ListOf(*this);
    if (!list || index < -1 || index >= list->Items()->Count())
        return LB_ERR;
    list->SelectForProgram(index);
    return index < 0 ? LB_ERR : index;
}
