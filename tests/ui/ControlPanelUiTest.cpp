// The control panel on the Qt backend with a scripted robot: how it opens, its keys and frame,
// Quit, and every button with the robot gone.
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

#include "ModalDriver.h"
#include "link/RobotLink.h"
#include "platform/VirtualTimerClock.h"
#include "platform/WinApp.h"
#include "platform/qt/QtWindow.h"
#include "res/ControlPanelIds.h"
#include "tests/support/PanelButtons.h"
#include "tests/support/ScriptedSocketApi.h"
#include "ui/ControlPanelDlg.h"

using testing_support::ScriptedSocketApi;

namespace {

constexpr const char* TEST_APP_NAME = "roxu-panel-ui-tests";
const IpAddress4 kRobot{{127, 0, 5, 10}};
constexpr const char* PANEL_TITLE = "ROXU VMB-7 Action Player";
// Compared whole with the text of each box, line break included, so a change of wording in the
// program must be made here too.
constexpr const char* MESSAGE_9 = "Failed to send command to ROXU\nROXU may be disconnected";

// Rows in the action list after the Stand, Sit and Lie buttons. The last row's index is one less,
// so 86 for Stand.
constexpr int STAND_ACTIONS = 87, SIT_ACTIONS = 57, LIE_ACTIONS = 61;

struct StatusField {
    int id;
    const char* text;
};
// The texts a freshly opened panel shows, compared in this order before the first status question
// goes out.
constexpr StatusField STATUS_FIELDS[] = {{IDC_STATUS_LINE, "<< status >>"},
                                         {IDC_DISTANCE, "<distance>"},
                                         {IDC_PINK_BALL, "Pink?"},
                                         {IDC_BONE, "Bone?"},
                                         {IDC_CLIFF_DISTANCE, "<distance2>"}};

using Texts = std::vector<std::string>;

// Appending the character '\0' adds a real byte that counts in the string's size:
// PLAY:ACTION:STAND is 17 characters and 18 bytes here. A comparison therefore also fails when the
// terminator is missing.
std::string Wire(const std::string& command) {
    return command + '\0';
}

// Looks the button up by object name and type anywhere below the window; findChild gives null when
// nothing matches.
QPushButton* ButtonOf(QWidget* w, int id) {
    return w->findChild<QPushButton*>(ControlObjectName(id));
}
QComboBox* Box(QWidget* w) {
    return w->findChild<QComboBox*>(ControlObjectName(IDC_START_POSTURE));
}
QListView* List(QWidget* w) {
    return w->findChild<QListView*>(ControlObjectName(IDC_ACTION_LIST));
}
// With no focus it gives a readable placeholder, so a lost focus shows up as a failed comparison
// and not as a null dereference.
QString FocusName() {
    QWidget* f = QApplication::focusWidget();
    return f ? f->objectName() : QString("<none>");
}

} // namespace

class ControlPanelUiTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ScriptedSocketApi> api;
    // Time stands still unless a test calls Advance, so status questions cannot slip in among the
    // commands a test compares.
    std::unique_ptr<plat::VirtualTimerClock> clock;

private slots:
    // Qt runs this before each test function, so each one starts with an empty record of sends.
    // The link is opened last, when the scripted sockets and the clock are in place.
    void init() {
        api = std::make_unique<ScriptedSocketApi>();
        // The robot answers every query with its echo and a 1.
        api->onSend = [this](const std::string& sent) {
            // rfind with position 0 can match only at the start, which makes it a prefix test.
            // PLAY commands fail it and get no answer.
            if (sent.rfind("PRINT:", 0) == 0)
                api->PeerSends(sent + "1" + '\0');
        };
        clock = std::make_unique<plat::VirtualTimerClock>();
        QVERIFY(theLink.Connect(kRobot, ROBOT_PORT, nullptr));
    }
    void cleanup() {
        // Closed first, while the scripted sockets still exist; the rest goes in the reverse order
        // of init.
        theLink.Close();
        clock.reset();
        api.reset();
    }

    // The callback only collects values, and the checks wait until RunModal has returned. A
    // failing QCOMPARE returns from the function it stands in, so inside the callback it would
    // skip the Quit click and leave the panel open.
    void opensEmptyWithTemplateTextsAndAFixedFrame() {
        CControlPanelDlg panel;
        // The starting values differ from the expected 49, -1 and 0, so a callback that never ran
        // cannot pass.
        int postures = 0, selected = -2, actions = -1;
        QStringList fields;
        QString focus, title;
        Qt::WindowFlags flags;
        QSize minSize, maxSize, size;
        Texts sentBeforeFirstTick;
        const int result = RunModal(panel, [&](QWidget* w) {
            postures = Box(w)->count();
            selected = Box(w)->currentIndex();
            actions = RowCount(List(w));
            for (const StatusField& f : STATUS_FIELDS)
                fields << w->findChild<QLabel*>(ControlObjectName(f.id))->text();
            focus = FocusName();
            title = w->windowTitle();
            flags = w->windowFlags();
            minSize = w->minimumSize();
            maxSize = w->maximumSize();
            size = w->size();
            // The status timer: nothing before 500 ms, then the first question.
            clock->Advance(499);
            sentBeforeFirstTick = api->SentTexts();
            // 499 + 1 makes exactly 500 ms, so the first question falls due here.
            clock->Advance(1);
            ButtonOf(w, IDC_QUIT)->click();
        });
        QCOMPARE(result, 1);
        QCOMPARE(postures, 49);
        // A combo box reports index -1 when nothing is selected: the panel opens without a
        // posture.
        QCOMPARE(selected, -1);
        QCOMPARE(actions, 0);
        QStringList templateTexts;
        for (const StatusField& f : STATUS_FIELDS)
            templateTexts << f.text;
        QCOMPARE(fields, templateTexts);
        QCOMPARE(focus, ControlObjectName(IDC_ACTION_LIST));
        QCOMPARE(title, QString(PANEL_TITLE));
        // No system menu, so no close box, no minimise or maximise box, and a fixed size.
        QVERIFY(!(flags & Qt::WindowCloseButtonHint));
        QVERIFY(!(flags & Qt::WindowSystemMenuHint));
        QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
        QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
        QVERIFY(flags & Qt::WindowTitleHint);
        QCOMPARE(minSize, maxSize);
        QCOMPARE(size, minSize);
        QVERIFY(sentBeforeFirstTick.empty());
        // Without this check the loop below would pass on an empty record.
        QVERIFY(!api->Sent().empty());
        for (const std::string& sent : api->SentTexts())
            QVERIFY2(sent.rfind("PRINT:%d:", 0) == 0, sent.c_str());
    }

    void keysCloseRequestsAndQuit() {
        CControlPanelDlg panel;
        Texts afterEnter, afterEscape, afterClose, afterButtonEnter;
        bool openAfterEnter = false, openAfterEscape = false, openAfterClose = false;
        QStringList tabs;
        const int result = RunModal(panel, [&](QWidget* w) {
            // Enter in the action list presses the default button, the walk's Stop.
            PressKey(Qt::Key_Return);
            // SentTexts holds everything sent since init, not just the latest key's result. The
            // same one-entry list after Escape and after close therefore proves that those two
            // sent nothing.
            afterEnter = api->SentTexts();
            openAfterEnter = w->isVisible();
            PressKey(Qt::Key_Escape);
            afterEscape = api->SentTexts();
            openAfterEscape = w->isVisible();
            w->close();
            afterClose = api->SentTexts();
            openAfterClose = w->isVisible();
            // Tab goes round the list and the combo box, and never reaches a button.
            for (int i = 0; i < 3; ++i) {
                PressKey(Qt::Key_Tab);
                tabs << FocusName();
            }
            // Focus starts in the list, so three Tabs give box, list, box, and this step back
            // gives list.
            PressKey(Qt::Key_Backtab);
            tabs << FocusName();
            // A clicked button takes the focus, and Enter then presses that one.
            QTest::mouseClick(ButtonOf(w, IDC_WALK_FORWARD), Qt::LeftButton);
            PressKey(Qt::Key_Return);
            afterButtonEnter = api->SentTexts();
            PressKey(Qt::Key_Tab);
            tabs << FocusName();
            ButtonOf(w, IDC_QUIT)->click();
        });
        QCOMPARE(result, 1);
        const std::string stop = Wire("PLAY:ACTION:STOP_WALK");
        const std::string fwd = Wire("PLAY:ACTION:WALK:0:10000");
        QCOMPARE(afterEnter, Texts({stop}));
        QVERIFY(openAfterEnter);
        QCOMPARE(afterEscape, Texts({stop}));
        QVERIFY(openAfterEscape);
        QCOMPARE(afterClose, Texts({stop}));
        QVERIFY(openAfterClose);
        const QString list = ControlObjectName(IDC_ACTION_LIST),
                      box = ControlObjectName(IDC_START_POSTURE);
        QCOMPARE(tabs.size(), 5);
        QCOMPARE(tabs.mid(0, 4), QStringList({box, list, box, list}));
        // From a button, Tab may land on either control; what matters is that it leaves the
        // buttons.
        QVERIFY2(tabs.last() == list || tabs.last() == box, qPrintable(tabs.last()));
        // The walk command appears twice, once for the mouse click and once for Enter on the
        // focused button.
        QCOMPARE(afterButtonEnter, Texts({stop, fwd, fwd}));
        // Quit while walking: no stop goes out first.
        QCOMPARE(api->SentTexts(), afterButtonEnter);
    }

    // The clock is never advanced here, so no status question is due either and the record must be
    // quite empty.
    void quitAtOnceSendsNothing() {
        CControlPanelDlg panel;
        const int result = RunModal(
            panel, [](QWidget* w) { QTest::mouseClick(ButtonOf(w, IDC_QUIT), Qt::LeftButton); });
        QCOMPARE(result, 1);
        QVERIFY(api->Sent().empty());
    }

    // Selecting a row between two presses of Stand shows the rebuild: the selection goes from 86
    // to -1 while the count stays at 87.
    void standAgainSendsAndRebuildsTheList() {
        CControlPanelDlg panel;
        int currentAfterItem = -2, currentAfterStand = -2, itemsAfterStand = 0;
        std::string played;
        RunModal(panel, [&](QWidget* w) {
            QTest::mouseClick(ButtonOf(w, IDC_STAND), Qt::LeftButton);
            QListView* list = List(w);
            const int last = RowCount(list) - 1;
            // Read before the click, because the expected play command is built from this text.
            // That command uses blanks where the button commands use colons.
            played = RowText(list, last).toStdString();
            ClickRow(list, last);
            currentAfterItem = SelectedRow(list);
            QTest::mouseClick(ButtonOf(w, IDC_STAND), Qt::LeftButton);
            currentAfterStand = SelectedRow(list);
            itemsAfterStand = RowCount(list);
            ButtonOf(w, IDC_QUIT)->click();
        });
        QCOMPARE(currentAfterItem, STAND_ACTIONS - 1);
        QCOMPARE(currentAfterStand, -1);
        QCOMPARE(itemsAfterStand, STAND_ACTIONS);
        QCOMPARE(api->SentTexts(), Texts({Wire("PLAY:ACTION:STAND"), Wire("PLAY ACTION " + played),
                                          Wire("PLAY:ACTION:STAND")}));
    }

    void robotGoneEveryClickReportsOnceAndStillDoesTheRest() {
        // Set after init has connected, so the link is open and just the later sends fail.
        api->failSend = true;
        MessageBoxWatcher boxes;
        CControlPanelDlg panel;
        // A snapshot after each click. Boxes and pauses are running totals; posture and actions
        // are the panel's state at that moment.
        struct After {
            int boxes;
            std::size_t pauses;
            int posture;
            int actions;
        };
        std::vector<After> after;
        const int result = RunModal(panel, [&](QWidget* w) {
            for (int id : testing_support::PANEL_COMMAND_BUTTONS) {
                QTest::mouseClick(ButtonOf(w, id), Qt::LeftButton);
                after.push_back({static_cast<int>(boxes.seen.size()), api->Sleeps().size(),
                                 Box(w)->currentIndex(), RowCount(List(w))});
            }
            ButtonOf(w, IDC_QUIT)->click();
        });
        QCOMPARE(result, 1);
        QCOMPARE(after.size(), std::size(testing_support::PANEL_COMMAND_BUTTONS));
        // The expected state carries over from click to click: no posture and no rows until a
        // posture button, then that button's values until the next one. After Sit, for instance,
        // index 2 and 57 rows hold through the buttons that follow.
        int posture = -1, actions = 0;
        for (std::size_t i = 0; i < after.size(); ++i) {
            const int id = testing_support::PANEL_COMMAND_BUTTONS[i];
            if (id == IDC_STAND || id == IDC_SIT || id == IDC_LIE) {
                posture = id == IDC_STAND ? 1 : id == IDC_SIT ? 2 : 3;
                actions = id == IDC_STAND ? STAND_ACTIONS
                          : id == IDC_SIT ? SIT_ACTIONS
                                          : LIE_ACTIONS;
            }
            // The button's id is the failure message, so a failed check in the loop names the
            // click.
            const QByteArray where = QByteArray::number(id);
            // Totals grow by exactly one per click: after the third, i is 2 and 3 boxes are
            // expected. A second box for the same failure would break this.
            QVERIFY2(after[i].boxes == static_cast<int>(i) + 1, where);
            // The pause that goes with a command is taken even when its send fails.
            QVERIFY2(after[i].pauses == i + 1, where);
            QVERIFY2(after[i].posture == posture, where);
            QVERIFY2(after[i].actions == actions, where);
        }
        for (const auto& seen : boxes.seen) {
            QCOMPARE(seen.text, QString(MESSAGE_9));
            // The box title is the application name that main passes in, not the panel's own
            // caption.
            QCOMPARE(seen.title, QString(TEST_APP_NAME));
            QCOMPARE(seen.icon, QMessageBox::Warning);
        }
        // The failed sends leave no entry in the record, and no status question came due.
        QVERIFY(api->Sent().empty());
    }
};

int main(int argc, char** argv) {
    return RunQtTestMain<ControlPanelUiTest>(argc, argv, TEST_APP_NAME);
}

#include "ControlPanelUiTest.moc"
