// The layer under the control panel, on template 133: keys, notices, lists, timer, icon.
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <vector>

#include "ModalDriver.h"
#include "UiTests.h"
#include "platform/ComboBox.h"
#include "platform/DataExchange.h"
#include "platform/Dialog.h"
#include "platform/ListBox.h"
#include "platform/MessageBox.h"
#include "platform/MessageMap.h"
#include "platform/PaintDC.h"
#include "platform/VirtualTimerClock.h"
#include "platform/WinApp.h"
#include "platform/qt/QtWindow.h"
#include "res/ControlPanelIds.h"

namespace {

// Period in milliseconds; the virtual-time test derives its expected tick counts from it.
constexpr unsigned TICK_TIMER = 1;
constexpr unsigned TICK_PERIOD_MS = 500;
constexpr const char* PANEL_TITLE = "ROXU VMB-7 Action Player";

// A panel as the program's own would be written on the layer, recording what reaches it.
class CProbePanel : public CDialog {
public:
    CProbePanel() : CDialog(IDD_CONTROL_PANEL) {}

    CComboBox m_cbPostures;
    CListBox m_lbItems;
    std::vector<std::string> notices;
    int ticks = 0;
    // Number of OnTimer calls now on the stack; deepestTick keeps the highest value reached, so 2
    // or more would mean a tick arrived inside another tick's handler.
    int tickDepth = 0;
    int deepestTick = 0;
    int paints = 0;
    bool drewIcon = false;
    HICON m_hIcon = nullptr;
    // Read once, in OnInitDialog, so a test must change it before RunModal.
    unsigned timerPeriod = TICK_PERIOD_MS;
    // Optional work done inside OnTimer while the depth is still raised, so a test can play a slow
    // handler.
    std::function<void()> duringTick;

    bool OnInitDialog() override {
        CDialog::OnInitDialog();
        // Needs an application object to exist already, since the result of AfxGetApp is used
        // unchecked. The handle is kept because OnPaint draws with it.
        m_hIcon = AfxGetApp()->LoadIcon(IDI_ROBOT);
        SetIcon(m_hIcon, true);
        SetIcon(m_hIcon, false);
        SetTimer(TICK_TIMER, timerPeriod);
        return true;
    }
    void OnTimer(unsigned) override {
        ++ticks;
        // The depth is raised before the comparison: a lone tick records 1, a nested one would
        // record 2.
        deepestTick = std::max(deepestTick, ++tickDepth);
        if (duringTick)
            duringTick();
        --tickDepth;
    }
    void OnPaint() override {
        ++paints;
        CPaintDC dc(this);
        // DrawIcon stands first so that it runs at every paint; with the operands swapped, the
        // short circuit would skip it after the first success. Once true, drewIcon stays true.
        drewIcon = dc.DrawIcon(0, 0, m_hIcon) || drewIcon;
    }

protected:
    void DoDataExchange(CDataExchange* pDX) override {
        CDialog::DoDataExchange(pDX);
        DDX_Control(pDX, IDC_START_POSTURE, m_cbPostures);
        DDX_Control(pDX, IDC_ACTION_LIST, m_lbItems);
    }
    // With both overrides empty, neither Enter nor Escape ends the panel through them. OnQuit is
    // the handler that ends it with IDOK, so a test that gets IDOK knows its script reached the
    // Quit button.
    void OnOK() override {}
    void OnCancel() override {}
    void OnQuit() { EndDialog(IDOK); }
    void OnStop() { notices.push_back("stop"); }
    void OnForward() { notices.push_back("forward"); }
    // The selection is read inside the handler, so the recorded number also shows that the control
    // had already moved when the notice came.
    void OnPosture() { notices.push_back("posture " + std::to_string(m_cbPostures.GetCurSel())); }
    void OnItem() { notices.push_back("item " + std::to_string(m_lbItems.GetCurSel())); }

    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CProbePanel, CDialog)
ON_WM_TIMER()
ON_WM_PAINT()
ON_BN_CLICKED(IDC_QUIT, &CProbePanel::OnQuit)
ON_BN_CLICKED(IDC_WALK_STOP, &CProbePanel::OnStop)
ON_BN_CLICKED(IDC_WALK_FORWARD, &CProbePanel::OnForward)
ON_CBN_SELCHANGE(IDC_START_POSTURE, &CProbePanel::OnPosture)
ON_LBN_SELCHANGE(IDC_ACTION_LIST, &CProbePanel::OnItem)
END_MESSAGE_MAP()

template <class T> T* Control(QWidget* w, int id) {
    // Gives null when no child has both that object name and that type; the callers use the result
    // unchecked.
    return w->findChild<T*>(ControlObjectName(id));
}

using Notices = std::vector<std::string>;

} // namespace

// Each test runs a script inside the panel's modal loop, stores what it sees in locals, and
// compares them after RunModal returns. A check that fails inside the script only leaves the
// lambda, with the panel still open until the guard ends it. Where a virtual clock is used it is
// declared before the panel, so it is in place when OnInitDialog sets the timer and outlives the
// panel.
class PanelLayerTest : public QObject {
    Q_OBJECT

private slots:
    void keysAndTheFrame() {
        plat::VirtualTimerClock clock;
        CProbePanel panel;
        QString focusAtStart, afterTab, afterSecondTab;
        // Each flag starts at the opposite of what is expected, so a script that did not run
        // cannot pass.
        bool stillOpen = false, closeBox = true, hitsButton = false;
        QString status;
        const int result = RunModal(panel, [&](QWidget* w) {
            focusAtStart = QApplication::focusWidget()->objectName();
            PressKey(Qt::Key_Tab);
            afterTab = QApplication::focusWidget()->objectName();
            // The second Tab comes back to the list: the list and the drop-down list are the only
            // Tab stops, though a button can still take the focus from a click.
            PressKey(Qt::Key_Tab);
            afterSecondTab = QApplication::focusWidget()->objectName();
            // Enter from the list presses the default button; Escape and closing do nothing.
            PressKey(Qt::Key_Return);
            PressKey(Qt::Key_Escape);
            w->close();
            stillOpen = w->isVisible();
            closeBox = w->windowFlags() & Qt::WindowCloseButtonHint;
            // The group boxes lie under the buttons and take none of their clicks.
            QPushButton* forward = Control<QPushButton>(w, IDC_WALK_FORWARD);
            // childAt returns the topmost child at a point, so a group box lying over the button
            // would be returned instead.
            hitsButton = w->childAt(forward->geometry().center()) == forward;
            // A clicked button has the focus, and Enter presses it rather than the default.
            QTest::mouseClick(forward, Qt::LeftButton);
            PressKey(Qt::Key_Return);
            status = Control<QLabel>(w, IDC_STATUS_LINE)->text();
            // Optional picture for a person to look at; the variable names the folder. The items
            // are added after the values under test have been taken, so they do not disturb them.
            if (qEnvironmentVariableIsSet("ROXU_UI_SNAPSHOTS")) {
                for (const char* name : {"ANY", "STAND", "SIT"})
                    panel.m_cbPostures.AddString(name);
                for (const char* item :
                     {" POS CHANGE: L_CHGPOS.M_STAND.S_NORMAL.standf", "E_CLINIC.M_CHECK"}) {
                    panel.m_lbItems.AddString(item);
                }
                w->grab().save(qEnvironmentVariable("ROXU_UI_SNAPSHOTS") + "/panel.png");
            }
            ClickButton(w, IDC_QUIT);
        });
        QCOMPARE(result, IDOK);
        QCOMPARE(focusAtStart, ControlObjectName(IDC_ACTION_LIST));
        QCOMPARE(afterTab, ControlObjectName(IDC_START_POSTURE));
        QCOMPARE(afterSecondTab, ControlObjectName(IDC_ACTION_LIST));
        QVERIFY(stillOpen);
        QVERIFY(!closeBox);
        QVERIFY(hitsButton);
        // In order: Enter from the list pressed the default button, the mouse clicked Forward, and
        // Enter pressed Forward again because it then had the focus.
        QCOMPARE(panel.notices, Notices({"stop", "forward", "forward"}));
        QCOMPARE(status, QString("<< status >>"));
    }

    // Each group's frame line runs through the middle of its title, above the buttons just
    // below the group's top; a static text breaks its lines at blanks (the status line has
    // room for two).
    void groupFramesClearTheirButtonsAndStaticTextsWrap() {
        CProbePanel panel;
        QStringList crossings;
        int groups = 0, statusLines = 0;
        const int result = RunModal(panel, [&](QWidget* w) {
            for (QGroupBox* group : w->findChildren<QGroupBox*>()) {
                ++groups;
                const QImage image = group->grab().toImage();
                const QColor background = group->palette().window().color();
                // Near the right edge, clear of the title, the first line met is the top one.
                const int x = image.width() - 4;
                // Counts the background rows above the frame line. If no line is drawn, it ends at
                // the image height, which the title check below then reports.
                int lineY = 0;
                while (lineY < image.height() && image.pixelColor(x, lineY) == background)
                    ++lineY;
                if (lineY >= group->fontMetrics().height())
                    crossings << group->title() + ": line below its title";
                for (QPushButton* b : w->findChildren<QPushButton*>()) {
                    // Only buttons wholly inside this group count. Adding the group's y turns the
                    // image row into the buttons' coordinates: with the group at 100 and the line
                    // at row 6, a button at 106 is crossed and one at 107 is clear.
                    if (group->geometry().contains(b->geometry()) && b->y() <= group->y() + lineY) {
                        crossings << group->title() + " crosses " + b->text();
                    }
                }
            }
            auto* status = Control<QLabel>(w, IDC_STATUS_LINE);
            // Chosen to be too long for one line, so that the label has to wrap.
            status->setText("Power = 100% Performing and then some");
            const QImage image = status->grab().toImage();
            // Lines of text are runs of inked rows with blank rows between them.
            bool inRun = false;
            // Two pixels are left out on every side so that an edge of the label is not taken for
            // text.
            for (int y = 2; y < image.height() - 2; ++y) {
                bool inked = false;
                for (int x = 2; x < image.width() - 2 && !inked; ++x)
                    inked = image.pixelColor(x, y).lightness() < 100;
                // A line is counted where a blank row turns into an inked one: blank, ink, ink,
                // blank, ink makes two.
                if (inked && !inRun)
                    ++statusLines;
                inRun = inked;
            }
            ClickButton(w, IDC_QUIT);
        });
        QCOMPARE(result, IDOK);
        // Without this count, a search that found no group boxes would leave crossings empty and
        // pass.
        QCOMPARE(groups, 3);
        QCOMPARE(crossings, QStringList());
        QCOMPARE(statusLines, 2);
    }

    void comboBoxSelectsNothingUntilToldAndReportsTheUserOnly() {
        plat::VirtualTimerClock clock;
        CProbePanel panel;
        // Zero is a valid row, so it cannot be mistaken for the CB_ERR expected after the fill.
        int afterFill = 0, afterSet = 0, afterKey = 0;
        std::string fourth;
        Notices programMade;
        const int result = RunModal(panel, [&](QWidget* w) {
            for (const char* name : {"ANY", "STAND", "SIT", "SLEEP"})
                panel.m_cbPostures.AddString(name);
            afterFill = panel.m_cbPostures.GetCurSel();
            panel.m_cbPostures.SetCurSel(1);
            afterSet = panel.m_cbPostures.GetCurSel();
            // Copied before any key is pressed, which separates notices caused by AddString and
            // SetCurSel from those caused by the user.
            programMade = panel.notices;
            // PressKey sends to the focus widget, and the list has the focus at the start, so the
            // box must take it first.
            Control<QComboBox>(w, IDC_START_POSTURE)->setFocus();
            QTRY_VERIFY(Control<QComboBox>(w, IDC_START_POSTURE)->hasFocus());
            PressKey(Qt::Key_Down);
            afterKey = panel.m_cbPostures.GetCurSel();
            fourth = panel.m_cbPostures.GetLBText(3);
            ClickButton(w, IDC_QUIT);
        });
        QCOMPARE(result, IDOK);
        QCOMPARE(afterFill, CB_ERR);
        QCOMPARE(afterSet, 1);
        QVERIFY(programMade.empty());
        QCOMPARE(afterKey, 2);
        QCOMPARE(panel.notices, Notices({"posture 2"}));
        // Row 3 is the fourth name added, so the box keeps the order of adding; sorted, that row
        // would hold STAND.
        QCOMPARE(fourth, std::string("SLEEP"));
        // The control went with the window.
        QVERIFY(!panel.m_cbPostures.IsWindow());
        // The member outlives its window, and a query then answers CB_ERR.
        QCOMPARE(panel.m_cbPostures.GetCurSel(), CB_ERR);
    }

    void listBoxKeepsItsOrderAndItsNumbers() {
        plat::VirtualTimerClock clock;
        CProbePanel panel;
        std::vector<int> positions;
        std::vector<std::string> texts;
        std::vector<DWORD_PTR> data;
        int selectedOnFocus = 0, afterSet = 0, afterKey = 0, afterReset = 0;
        Notices programMade;
        DWORD_PTR missing = 0;
        RunModal(panel, [&](QWidget* w) {
            CListBox& list = panel.m_lbItems;
            int n = 0;
            for (const char* t : {"b", " POS CHANGE: z", "A", "a", "B", "_x", "1"}) {
                // The returned position holds only at that moment, as later items can push it
                // down: "b" goes in at 0 and ends at row 5.
                const int at = list.AddString(t);
                positions.push_back(at);
                // Numbered by order of arrival, so the data read back later shows whether each
                // number moved along with its text.
                list.SetItemData(at, static_cast<DWORD_PTR>(100 + n++));
            }
            for (int i = 0; i < list.GetCount(); ++i) {
                texts.push_back(list.GetText(i));
                data.push_back(list.GetItemData(i));
            }
            // Far past the seven items, to get the answer for a row that does not exist.
            missing = list.GetItemData(99);
            // The list has the focus from the start; that alone selects nothing.
            selectedOnFocus = list.GetCurSel();
            list.SetCurSel(2);
            afterSet = list.GetCurSel();
            programMade = panel.notices;
            QTRY_VERIFY(Control<QListView>(w, IDC_ACTION_LIST)->hasFocus());
            PressKey(Qt::Key_Down);
            afterKey = list.GetCurSel();
            // Clears the selection made by the key. The final check on notices, which holds just
            // "item 3", shows that this reports nothing.
            list.ResetContent();
            afterReset = list.GetCurSel();
            ClickButton(w, IDC_QUIT);
        });
        // Letters fold to lower case, so "_" comes before them; equal texts keep the order
        // in which they came.
        QCOMPARE(positions, std::vector<int>({0, 0, 1, 2, 4, 1, 1}));
        QCOMPARE(texts,
                 std::vector<std::string>({" POS CHANGE: z", "1", "_x", "A", "a", "b", "B"}));
        // "b" came first and has 100, and is found in row 5; "A" (102) stays ahead of "a" (103)
        // because it came earlier.
        QCOMPARE(data, std::vector<DWORD_PTR>({101, 106, 105, 102, 103, 100, 104}));
        QCOMPARE(missing, static_cast<DWORD_PTR>(LB_ERR));
        QCOMPARE(selectedOnFocus, LB_ERR);
        QCOMPARE(afterSet, 2);
        QVERIFY(programMade.empty());
        QCOMPARE(afterKey, 3);
        QCOMPARE(afterReset, LB_ERR);
        QCOMPARE(panel.notices, Notices({"item 3"}));
    }

    // A refill reaches Qt in one step, not one per item; whatever looks at the list before
    // the event loop comes round (the view's geometry, a screen reader through the model)
    // finds the new items whole and where the program has them.
    void refillIsOneStepAndWholeToWhateverLooks() {
        CProbePanel panel;
        constexpr int REFILL_ITEMS = 40;
        int rowsBefore = 0, rowsDuring = 0, rowsAfter = 0, inserts = -1, misplaced = 0;
        std::vector<std::string> seen, program;
        RunModal(panel, [&](QWidget* w) {
            CListBox& list = panel.m_lbItems;
            auto* view = Control<QListView>(w, IDC_ACTION_LIST);
            for (const char* t : {"c", "b", "a"})
                list.AddString(t);
            // Lets the first fill reach the view before the spy is attached, so that its rows are
            // not counted as part of the refill.
            QApplication::processEvents();
            rowsBefore = view->model()->rowCount();
            QSignalSpy inserted(view->model(), &QAbstractItemModel::rowsInserted);
            list.ResetContent();
            // Added from the highest number down, so the rows have to be sorted. The order is by
            // text, which puts "item 10" before "item 2".
            for (int i = REFILL_ITEMS; i > 0; --i)
                list.AddString(("item " + std::to_string(i)).c_str());
            // No events are processed between the refill and these reads, so they show what an
            // early onlooker gets.
            rowsDuring = view->model()->rowCount();
            for (int r = 0; r < rowsDuring; ++r) {
                const QModelIndex index = view->model()->index(r, 0);
                seen.push_back(index.data().toString().toStdString());
                const QRect place = view->visualRect(index);
                const bool onScreen = view->viewport()->rect().contains(place.center());
                // Every row must have a non-empty rectangle, but only a row whose centre is in the
                // viewport can also be looked up by position.
                if (place.isEmpty() || (onScreen && view->indexAt(place.center()) != index))
                    ++misplaced;
            }
            for (int i = 0; i < list.GetCount(); ++i)
                program.push_back(list.GetText(i));
            QApplication::processEvents();
            rowsAfter = view->model()->rowCount();
            // Taken after the events have run, so a late row-by-row insertion would be counted
            // too.
            inserts = static_cast<int>(inserted.count());
            ClickButton(w, IDC_QUIT);
        });
        QCOMPARE(rowsBefore, 3);
        QCOMPARE(rowsDuring, REFILL_ITEMS);
        QCOMPARE(seen, program);
        QCOMPARE(misplaced, 0);
        QCOMPARE(rowsAfter, REFILL_ITEMS);
        QCOMPARE(inserts, 0);
    }

    void timerTicksOnVirtualTimeWithoutPilingUp() {
        plat::VirtualTimerClock clock;
        CProbePanel panel;
        std::vector<int> seen;
        RunModal(panel, [&](QWidget* w) {
            // One millisecond short of the period gives no tick, the next millisecond gives the
            // first, and five more periods bring the total to 6.
            clock.Advance(TICK_PERIOD_MS - 1);
            seen.push_back(panel.ticks);
            clock.Advance(1);
            seen.push_back(panel.ticks);
            clock.Advance(5 * TICK_PERIOD_MS);
            seen.push_back(panel.ticks);
            // A handler that holds the thread for 3.4 periods, as a query to a silent robot
            // does: the ticks that fall due meanwhile give one tick after it, not four.
            bool once = true;
            panel.duringTick = [&] {
                if (!once)
                    return;
                // Cleared before the clock moves, so that the tick following this one does not
                // advance it again.
                once = false;
                // Multiplied before dividing: 500 * 34 / 10 is 1700 ms, while 34 / 10 on its own
                // would be cut to 3.
                clock.Advance(TICK_PERIOD_MS * 34 / 10);
            };
            clock.Advance(TICK_PERIOD_MS);
            seen.push_back(panel.ticks);
            // The handler refers to a local of this script, so it must be removed before the
            // script returns.
            panel.duringTick = nullptr;
            ClickButton(w, IDC_QUIT);
        });
        // The last step goes from 6 to 8: tick 7 holds the thread, and the periods that pass
        // meanwhile add a single tick 8.
        QCOMPARE(seen, std::vector<int>({0, 1, 6, 8}));
        // Tick 8 came after the handler of tick 7 had returned, not from within its call to
        // Advance.
        QCOMPARE(panel.deepestTick, 1);
        // The window is gone, and its timer with it.
        clock.Advance(10 * TICK_PERIOD_MS);
        QCOMPARE(panel.ticks, 8);
    }

    void timerTicksOnRealTimeToo() {
        CProbePanel panel;
        // Set before RunModal because OnInitDialog reads it. No virtual clock is made here, so the
        // test has to wait for real ticks.
        panel.timerPeriod = 5;
        bool ticked = false;
        RunModal(panel, [&](QWidget* w) {
            ticked = QTest::qWaitFor([&] { return panel.ticks >= 3; }, 5000);
            ClickButton(w, IDC_QUIT);
        });
        QVERIFY(ticked);
        QCOMPARE(panel.deepestTick, 1);
    }

    void iconAndMainWindow() {
        plat::VirtualTimerClock clock;
        CProbePanel panel;
        CWinApp* app = AfxGetApp();
        // Set before the message box is raised, since the test expects the box to take its parent
        // from here.
        app->m_pMainWnd = &panel;
        QWidget* boxOwner = nullptr;
        bool hasIcon = false;
        QTimer watcher;
        // AfxMessageBox blocks the script until the box closes, so a timer firing in the box's
        // loop has to read the parent and close it.
        QObject::connect(&watcher, &QTimer::timeout, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                boxOwner = box->parentWidget();
                box->done(QMessageBox::Ok);
            }
        });
        // Once the run is over this pointer is only compared, not followed, because the window is
        // gone by then.
        QWidget* panelWidget = nullptr;
        RunModal(panel, [&](QWidget* w) {
            panelWidget = w;
            hasIcon = !w->windowIcon().isNull();
            watcher.start(10);
            AfxMessageBox("while the panel is the main window");
            watcher.stop();
            // Paints at once, so the paint checks do not depend on when the window system asks for
            // one.
            w->repaint();
            ClickButton(w, IDC_QUIT);
        });
        const HICON icon = app->LoadIcon(IDI_ROBOT);
        QVERIFY(icon);
        // Loading the same id twice must give the same handle, not a second icon.
        QCOMPARE(app->LoadIcon(IDI_ROBOT), icon);
        QVERIFY(!app->LoadIcon(IDI_ROBOT + 1));
        const QList<QSize> sizes = icon->icon.availableSizes();
        QVERIFY2(sizes.contains(QSize(32, 32)) && sizes.contains(QSize(16, 16)), "icon sizes");
        QVERIFY(hasIcon);
        QCOMPARE(boxOwner, panelWidget);
        QVERIFY(panel.paints > 0);
        QVERIFY(panel.drewIcon);
        // The window is gone, and the application no longer names it.
        QVERIFY(app->m_pMainWnd == nullptr);
    }
};

// Needs the QApplication and the application object to exist already; the result is QtTest's, zero
// when every test passed.
int RunPanelLayerTests(int argc, char** argv) {
    PanelLayerTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "PanelLayerTest.moc"
