// The keys and clicks that move the selection of the panel's list and drop-down list: the item
// each makes current and how many change notices the dialog gets, as on the platform.
#include <QApplication>
#include <QComboBox>
#include <QListView>
#include <QTest>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "ModalDriver.h"
#include "UiTests.h"
#include "platform/ComboBox.h"
#include "platform/DataExchange.h"
#include "platform/Dialog.h"
#include "platform/ListBox.h"
#include "platform/MessageMap.h"
#include "platform/qt/QtWindow.h"
#include "res/ControlPanelIds.h"

namespace {

// Eighty items whose order is known: each word, then the same word with " 2", " 3" and " 4".
// Row 4k is word k, so "kilo" is row 40 (the middle), "lima" row 44 and "lime" row 48.
const char* const kWords[] = {"alpha",    "bravo", "charlie", "delta",  "echo",  "foxtrot", "golf",
                              "hotel",    "india", "juliet",  "kilo",   "lima",  "lime",    "mike",
                              "november", "oscar", "papa",    "quebec", "romeo", "sierra"};
const char* const kSuffixes[] = {"", " 2", " 3", " 4"};
constexpr int ITEMS = 80;
constexpr int MIDDLE = 40;
constexpr int LAST = ITEMS - 1;
constexpr int NONE = -1;

// The panel's two controls, filled with the items, counting the notices of each.
class CKeysPanel : public CDialog {
public:
    CKeysPanel() : CDialog(IDD_CONTROL_PANEL) {}

    CComboBox m_cbBox;
    CListBox m_lbList;
    int listNotices = 0;
    int boxNotices = 0;

    bool OnInitDialog() override {
        CDialog::OnInitDialog();
        // In the list's order, so that a row is the same item in both.
        for (const char* word : kWords) {
            for (const char* suffix : kSuffixes)
                m_cbBox.AddString((std::string(word) + suffix).c_str());
        }
        return true;
    }
    void FillList() {
        m_lbList.ResetContent();
        // Backwards, so that the sorting shows.
        for (int w = std::size(kWords) - 1; w >= 0; --w) {
            for (const char* suffix : kSuffixes)
                m_lbList.AddString((std::string(kWords[w]) + suffix).c_str());
        }
    }

protected:
    void DoDataExchange(CDataExchange* pDX) override {
        CDialog::DoDataExchange(pDX);
        DDX_Control(pDX, IDC_START_POSTURE, m_cbBox);
        DDX_Control(pDX, IDC_ACTION_LIST, m_lbList);
    }
    void OnOK() override {}
    void OnCancel() override {}
    void OnQuit() { EndDialog(IDOK); }
    void OnBoxChange() { ++boxNotices; }
    void OnListChange() { ++listNotices; }

    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CKeysPanel, CDialog)
ON_BN_CLICKED(IDC_QUIT, &CKeysPanel::OnQuit)
ON_CBN_SELCHANGE(IDC_START_POSTURE, &CKeysPanel::OnBoxChange)
ON_LBN_SELCHANGE(IDC_ACTION_LIST, &CKeysPanel::OnListChange)
END_MESSAGE_MAP()

enum class Where { List, Box, Dropped };

struct Key {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
};

// An expected row: fixed, or so many rows from a page's length (as the control shows it).
struct Row {
    int fixed;
    int pages = 0;
    int Resolve(int page) const { return std::clamp(fixed + pages * page, 0, LAST); }
};

struct Case {
    const char* name;
    Where where;
    int start;
    std::vector<Key> keys;
    Row current;
    int notices;
};

const Key HOME{Qt::Key_Home}, END{Qt::Key_End}, UP{Qt::Key_Up}, DOWN{Qt::Key_Down},
    LEFT{Qt::Key_Left}, RIGHT{Qt::Key_Right}, PGUP{Qt::Key_PageUp}, PGDN{Qt::Key_PageDown},
    ENTER{Qt::Key_Return}, ESC{Qt::Key_Escape}, F4{Qt::Key_F4}, SPACE{Qt::Key_Space},
    ALT_DOWN{Qt::Key_Down, Qt::AltModifier}, ALT_UP{Qt::Key_Up, Qt::AltModifier};

// For the list box and the closed box alike: a key first selects the caret's item when it
// is not selected (so from no selection every arrow selects the first item), and reports
// each item it selects, the selected one again included.
std::vector<Case> KeyCases() {
    std::vector<Case> cases;
    for (const Where where : {Where::List, Where::Box}) {
        const auto add = [&](const char* name, int start, std::vector<Key> keys, Row current,
                             int notices) {
            cases.push_back({name, where, start, std::move(keys), current, notices});
        };
        for (const int start : {NONE, 0, MIDDLE, LAST}) {
            const int caret = start < 0 ? 0 : start;
            const bool none = start < 0;
            add("Home", start, {HOME}, {0}, 1);
            add("End", start, {END}, {none ? 0 : LAST}, 1);
            add("Up", start, {UP}, {none ? 0 : std::max(caret - 1, 0)}, 1);
            add("Down", start, {DOWN}, {none ? 0 : std::min(caret + 1, LAST)}, 1);
            add("Page Up", start, {PGUP}, none ? Row{0} : Row{caret + 1, -1}, 1);
            add("Page Down", start, {PGDN}, none ? Row{0} : Row{caret - 1, 1}, 1);
            // The next item after the caret that starts with the letter, round to the top.
            add("L", start, {{Qt::Key_L}}, {44}, 1);
            add("Z, which no item starts with", start, {{Qt::Key_Z}}, {start}, 0);
        }
        add("L five times", NONE, {{Qt::Key_L}, {Qt::Key_L}, {Qt::Key_L}, {Qt::Key_L}, {Qt::Key_L}},
            {48}, 5);
        add("K after kilo", MIDDLE, {{Qt::Key_K}}, {41}, 1);
        add("Left", MIDDLE, {LEFT}, {39}, 1);
        add("Right", MIDDLE, {RIGHT}, {41}, 1);
        // No item starts with a blank: the space bar only selects an unselected caret.
        add("Space", NONE, {SPACE}, {0}, 1);
        add("Space", MIDDLE, {SPACE}, {MIDDLE}, 0);
        add("Down Down Up", NONE, {DOWN, DOWN, UP}, {0}, 3);
    }
    // The dropped-down list: the arrows select (and report) at once; Enter, Escape, F4 and
    // Alt with an arrow close it and report nothing more.
    const auto dropped = [&](const char* name, int start, std::vector<Key> keys, Row current,
                             int notices) {
        cases.push_back({name, Where::Dropped, start, std::move(keys), current, notices});
    };
    dropped("F4 Down Down Enter", NONE, {F4, DOWN, DOWN, ENTER}, {1}, 2);
    dropped("F4 Down Down Enter", MIDDLE, {F4, DOWN, DOWN, ENTER}, {42}, 2);
    dropped("F4 Down Escape", MIDDLE, {F4, DOWN, ESC}, {41}, 1);
    dropped("Alt+Down End Alt+Up", 0, {ALT_DOWN, END, ALT_UP}, {LAST}, 1);
    dropped("Alt+Down Down Alt+Down", LAST, {ALT_DOWN, DOWN, ALT_DOWN}, {LAST}, 1);
    dropped("F4 Up F4", LAST, {F4, UP, F4}, {LAST - 1}, 1);
    dropped("F4 Page Down Enter", 0, {F4, PGDN, ENTER}, {-1, 1}, 1);
    dropped("F4 Home Enter", MIDDLE, {F4, HOME, ENTER}, {0}, 1);
    dropped("Alt+Down L Enter", NONE, {ALT_DOWN, {Qt::Key_L}, ENTER}, {44}, 1);
    dropped("F4 Enter", MIDDLE, {F4, ENTER}, {MIDDLE}, 0);
    dropped("F4 Escape", NONE, {F4, ESC}, {NONE}, 0);
    return cases;
}

// The rows a list view shows whole while scrolled to its top.
int WholeRowsShown(QAbstractItemView* view) {
    view->scrollToTop();
    int rows = 0;
    while (rows < RowCount(view) &&
           view->viewport()->rect().contains(view->visualRect(view->model()->index(rows, 0))))
        ++rows;
    return rows;
}

const char* WhereName(Where w) {
    return w == Where::List ? "list" : w == Where::Box ? "box" : "dropped";
}

} // namespace

class ListKeysTest : public QObject {
    Q_OBJECT

private slots:
    void keysSelectAndReportAsThePlatformDoes() {
        CKeysPanel panel;
        QStringList wrong;
        int cases = 0;
        RunModal(panel, [&](QWidget* w) {
            auto* list = w->findChild<QListView*>(ControlObjectName(IDC_ACTION_LIST));
            auto* box = w->findChild<QComboBox*>(ControlObjectName(IDC_START_POSTURE));
            panel.FillList();
            const int listPage = WholeRowsShown(list);
            box->showPopup();
            QTRY_VERIFY(box->view()->isVisible());
            const int boxPage = WholeRowsShown(box->view());
            box->hidePopup();
            QTRY_VERIFY(!box->view()->isVisible());
            QVERIFY(listPage > 2 && listPage < MIDDLE);
            QVERIFY(boxPage > 2 && boxPage < MIDDLE);

            for (const Case& c : KeyCases()) {
                ++cases;
                const bool onList = c.where == Where::List;
                QWidget* control = onList ? static_cast<QWidget*>(list) : box;
                panel.FillList();
                if (c.start >= 0)
                    panel.m_lbList.SetCurSel(c.start);
                panel.m_cbBox.SetCurSel(c.start);
                control->setFocus();
                QTRY_VERIFY(control->hasFocus());
                panel.listNotices = panel.boxNotices = 0;
                for (size_t k = 0; k < c.keys.size(); ++k) {
                    PressKey(c.keys[k].key, c.keys[k].modifiers);
                    // The dropped-down list takes the keys once it is up.
                    if (c.where == Where::Dropped && k == 0)
                        QTRY_VERIFY(box->view()->isVisible());
                }
                const int expected = c.current.Resolve(onList ? listPage : boxPage);
                const int current = onList ? panel.m_lbList.GetCurSel() : panel.m_cbBox.GetCurSel();
                const int notices = onList ? panel.listNotices : panel.boxNotices;
                const int want = c.current.fixed < 0 && c.current.pages == 0 ? NONE : expected;
                const bool stillDropped = box->view()->isVisible();
                if (current != want || notices != c.notices || stillDropped ||
                    (onList ? panel.boxNotices : panel.listNotices) != 0) {
                    wrong << QString("%1 %2 from %3: current %4 (want %5), notices %6 (want %7)%8")
                                 .arg(WhereName(c.where), c.name)
                                 .arg(c.start)
                                 .arg(current)
                                 .arg(want)
                                 .arg(notices)
                                 .arg(c.notices)
                                 .arg(stillDropped ? ", left dropped down" : "");
                }
                if (stillDropped)
                    box->hidePopup();
            }
            ClickButton(w, IDC_QUIT);
        });
        QCOMPARE(cases, static_cast<int>(KeyCases().size()));
        QCOMPARE(wrong.join('\n'), QString());
    }

    // A click reports once when the button comes up, on the selected item too; a drag across
    // items reports once, where it ended, and a double click once.
    void clicksReportOnceEach() {
        CKeysPanel panel;
        std::vector<int> seen;
        RunModal(panel, [&](QWidget* w) {
            auto* list = w->findChild<QListView*>(ControlObjectName(IDC_ACTION_LIST));
            panel.FillList();
            const auto note = [&] {
                seen.push_back(panel.m_lbList.GetCurSel());
                seen.push_back(panel.listNotices);
            };
            ClickRow(list, 3);
            note();
            ClickRow(list, 3);
            note();
            const auto centre = [list](int row) {
                return list->visualRect(list->model()->index(row, 0)).center();
            };
            QTest::mousePress(list->viewport(), Qt::LeftButton, Qt::NoModifier, centre(5));
            QTest::mouseMove(list->viewport(), centre(6));
            QTest::mouseMove(list->viewport(), centre(7));
            QTest::mouseRelease(list->viewport(), Qt::LeftButton, Qt::NoModifier, centre(7));
            note();
            // The first click, then what QtTest sends for the second one of a double click.
            QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, centre(2));
            QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, centre(2));
            note();
            ClickButton(w, IDC_QUIT);
        });
        QCOMPARE(seen, std::vector<int>({3, 1, 3, 2, 7, 3, 2, 4}));
    }

    // In the dropped-down list the keys move on from the item under the mouse, and passing
    // over items reports nothing.
    void droppedListKeysMoveOnFromTheMouse() {
        CKeysPanel panel;
        int current = 0, notices = -1;
        RunModal(panel, [&](QWidget* w) {
            auto* box = w->findChild<QComboBox*>(ControlObjectName(IDC_START_POSTURE));
            panel.m_cbBox.SetCurSel(2);
            box->setFocus();
            QTRY_VERIFY(box->hasFocus());
            PressKey(Qt::Key_F4);
            QTRY_VERIFY(box->view()->isVisible());
            QAbstractItemView* view = box->view();
            for (const int row : {4, 6})
                QTest::mouseMove(view->viewport(),
                                 view->visualRect(view->model()->index(row, 0)).center());
            QTRY_COMPARE(view->currentIndex().row(), 6);
            notices = panel.boxNotices;
            PressKey(Qt::Key_Down);
            PressKey(Qt::Key_Return);
            QTRY_VERIFY(!view->isVisible());
            current = panel.m_cbBox.GetCurSel();
            notices = notices * 10 + panel.boxNotices;
            ClickButton(w, IDC_QUIT);
        });
        QCOMPARE(current, 7);
        QCOMPARE(notices, 1); // none while hovering, one for Down
    }

    // The list's selection is its selected item, never merely the item with the caret: a
    // filled list that gets the focus has a caret on its first item and nothing selected,
    // and a deselected item keeps the caret.
    void caretAloneIsNoSelection() {
        CKeysPanel panel;
        int onFocus = 0, afterDeselect = 0;
        RunModal(panel, [&](QWidget* w) {
            auto* list = w->findChild<QListView*>(ControlObjectName(IDC_ACTION_LIST));
            panel.FillList();
            PressKey(Qt::Key_Tab);
            PressKey(Qt::Key_Tab);
            QTRY_VERIFY(list->hasFocus());
            onFocus = panel.m_lbList.GetCurSel();
            panel.m_lbList.SetCurSel(2);
            panel.m_lbList.SetCurSel(-1);
            afterDeselect = panel.m_lbList.GetCurSel();
            ClickButton(w, IDC_QUIT);
        });
        QCOMPARE(onFocus, LB_ERR);
        QCOMPARE(afterDeselect, LB_ERR);
        QCOMPARE(panel.listNotices, 0);
    }
};

int RunListKeysTests(int argc, char** argv) {
    ListKeysTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "ListKeysTest.moc"
