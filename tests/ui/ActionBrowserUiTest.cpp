// The action browser on the Qt controls of template 133, playing through SendCommand and the
// link to a scripted robot, driven by real keys and clicks.
#include <QApplication>
#include <QComboBox>
#include <QListView>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <string>
#include <vector>

#include "ModalDriver.h"
#include "catalogue/ActionBrowser.h"
#include "link/RobotLink.h"
#include "link/SendCommand.h"
#include "platform/ComboBox.h"
#include "platform/DataExchange.h"
#include "platform/Dialog.h"
#include "platform/ListBox.h"
#include "platform/MessageMap.h"
#include "platform/WinApp.h"
#include "platform/qt/QtWindow.h"
#include "res/ControlPanelIds.h"
#include "tests/support/BrowserPanel.h"
#include "tests/support/ScriptedSocketApi.h"

using testing_support::ScriptedSocketApi;

namespace {

constexpr const char* TEST_APP_NAME = "roxu-browser-tests";
const IpAddress4 kRobot{{127, 0, 1, 41}};

using Texts = std::vector<std::string>;

// The browser's half of the control panel, wired as the panel wires it.
class CBrowserPanel : public testing_support::BrowserPanel {
public:
    // Plays go through the real SendCommand, so what the tests find in the scripted socket has
    // passed through the link as well.
    CBrowserPanel() : BrowserPanel(SendCommand) {}

    // The item that was current when each list notice came, and its text.
    std::vector<int> chosenAt;
    // Grows in step with chosenAt: entry i of both belongs to the same notice.
    Texts chosen;

protected:
    void OnQuit() { EndDialog(IDOK); }
    void OnPostureChange() { m_browser.RefillActionList(); }
    // The row and its text are recorded before playing, because playing can switch the browser to
    // another posture and rebuild the list. After a click on "L_CONTACT.M_FRONT.S_PICKUP.standb",
    // for instance, STANDF is shown and GetCurSel gives LB_ERR, so reading it afterwards would
    // lose what was chosen.
    void OnActionChange() {
        const int at = m_lbActions.GetCurSel();
        chosenAt.push_back(at);
        chosen.push_back(at >= 0 ? m_lbActions.GetText(at) : std::string("<none>"));
        m_browser.PlaySelectedAction();
    }

    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CBrowserPanel, CDialog)
ON_BN_CLICKED(IDC_QUIT, &CBrowserPanel::OnQuit)
ON_CBN_SELCHANGE(IDC_START_POSTURE, &CBrowserPanel::OnPostureChange)
ON_LBN_SELCHANGE(IDC_ACTION_LIST, &CBrowserPanel::OnActionChange)
END_MESSAGE_MAP()

QComboBox* Box(QWidget* w) {
    return w->findChild<QComboBox*>(ControlObjectName(IDC_START_POSTURE));
}
QListView* List(QWidget* w) {
    return w->findChild<QListView*>(ControlObjectName(IDC_ACTION_LIST));
}

// Copies the texts out, so a list taken before a posture change can still be compared after the
// rows have been replaced.
Texts ListTexts(QWidget* w) {
    Texts texts;
    for (int i = 0; i < RowCount(List(w)); ++i)
        texts.push_back(RowText(List(w), i).toStdString());
    return texts;
}

// Counts the texts that begin with the prefix. rfind with position 0 can match only at the start,
// so a prefix further inside a name does not count.
int Prefixed(const Texts& texts) {
    int n = 0;
    for (const std::string& t : texts)
        n += t.rfind(POS_CHANGE_PREFIX, 0) == 0;
    return n;
}

std::string WithPrefix(const std::string& name) {
    return POS_CHANGE_PREFIX + name;
}
// Undoes WithPrefix and leaves a text without the prefix as it is. The prefix belongs to the list
// only: the expected wire texts carry the bare name.
std::string NameOf(const std::string& text) {
    return text.rfind(POS_CHANGE_PREFIX, 0) == 0
               ? text.substr(std::string(POS_CHANGE_PREFIX).size())
               : text;
}
// What goes onto the wire for an action: the play command and its NUL.
std::string Wire(const std::string& name) {
    // The NUL is added as a char, so it becomes part of the string and counts in its size. Inside
    // a string literal it would end the text and be dropped from the comparison.
    return "PLAY ACTION " + name + '\0';
}

// Clicks the first row with exactly this text, so of several equal rows only the topmost can be
// reached this way. A missing text gives a warning and no click; the test then fails on its later
// comparisons.
void ClickItem(QWidget* w, const std::string& text) {
    const Texts texts = ListTexts(w);
    const auto found = std::find(texts.begin(), texts.end(), text);
    if (found == texts.end()) {
        qWarning("no item %s", text.c_str());
        return;
    }
    ClickRow(List(w), static_cast<int>(found - texts.begin()));
}

} // namespace

// Each test runs the panel modally while a lambda plays the user, and most values gathered there
// are compared after RunModal. A failing QCOMPARE or QVERIFY returns only from the function it
// stands in, so inside the lambda it leaves the lambda and not the test.
class ActionBrowserUiTest : public QObject {
    Q_OBJECT

    ScriptedSocketApi* api = nullptr;

private slots:
    void init() {
        // Made before the link connects and deleted only after it has closed, so the link's whole
        // connection lies within the life of the scripted api. Keep this order in init and
        // cleanup.
        api = new ScriptedSocketApi;
        QVERIFY(theLink.Connect(kRobot, ROBOT_PORT, nullptr));
    }
    void cleanup() {
        theLink.Close();
        delete api;
        api = nullptr;
    }

    void postureChosenByKeyboardFillsTheList() {
        CBrowserPanel panel;
        // The starting values differ from the expected CB_ERR and 0, so a lambda that never got as
        // far as reading them fails the test.
        int atStart = 0, itemsAtStart = -1;
        std::vector<int> counts, prefixes;
        bool prefixedFirst = true, emptyAbove34 = true;
        QString lastName;
        RunModal(panel, [&](QWidget* w) {
            QCOMPARE(Box(w)->count(), POSTURE_COUNT);
            for (int i = 0; i < POSTURE_COUNT; ++i)
                QCOMPARE(Box(w)->itemText(i), QString(GetPostureName(i)));
            atStart = panel.m_cbStartPosture.GetCurSel();
            itemsAtStart = RowCount(List(w));
            Box(w)->setFocus();
            // Focus can arrive only once events have been handled, so this waits for it before any
            // key is pressed.
            QTRY_VERIFY(Box(w)->hasFocus());
            // Nothing is selected at first, so the first Down lands on the first posture and each
            // further one moves a single step.
            for (const int p : {POSTURE_ANY, POSTURE_STAND, POSTURE_SIT}) {
                PressKey(Qt::Key_Down);
                QCOMPARE(panel.m_cbStartPosture.GetCurSel(), p);
                const Texts texts = ListTexts(w);
                counts.push_back(static_cast<int>(texts.size()));
                prefixes.push_back(Prefixed(texts));
                // With n prefixed texts in the list, the first n must be the prefixed ones. For
                // SIT, 6 of 57 are prefixed, so rows 0 to 5 are looked at; if a plain text stood
                // among them, a prefixed one would have to come later. For ANY and STAND n is 0
                // and nothing is checked.
                for (int k = 0; k < Prefixed(texts); ++k)
                    prefixedFirst = prefixedFirst && Prefixed({texts[k]}) == 1;
            }
            // From the last posture back up to SITH1: the postures that start nothing.
            PressKey(Qt::Key_End);
            lastName = Box(w)->currentText();
            for (int p = POSTURE_SLEEPH6; p >= POSTURE_SITH1; --p) {
                // The selection is checked along with the row count, so an empty list counts only
                // for the posture it should belong to. One miss keeps the flag false for the rest
                // of the loop.
                emptyAbove34 = emptyAbove34 && panel.m_cbStartPosture.GetCurSel() == p &&
                               RowCount(List(w)) == 0;
                // No key is pressed at SITH1: the step from there to STATION is made after the
                // loop, where the list has an item again.
                if (p > POSTURE_SITH1)
                    PressKey(Qt::Key_Up);
            }
            PressKey(Qt::Key_Up); // STATION
            counts.push_back(RowCount(List(w)));
            ClickButton(w, IDC_QUIT);
        });
        QCOMPARE(atStart, CB_ERR);
        QCOMPARE(itemsAtStart, 0);
        // The lists of ANY, STAND, SIT and, after the way back up, STATION.
        QCOMPARE(counts, std::vector<int>({360, 87, 57, 1}));
        QCOMPARE(prefixes, std::vector<int>({0, 0, 6}));
        QVERIFY(prefixedFirst);
        QCOMPARE(lastName, QString("SLEEPH6"));
        QVERIFY(emptyAbove34);
        // Choosing postures plays nothing, and refilling the list raises no selection notice.
        QVERIFY(api->Sent().empty());
        QVERIFY(panel.chosen.empty());
    }

    // Four keys move within STANDF's seven items: three Downs reach rows 0, 1 and 2, and Up
    // returns to 1. Home in STANDB's list then makes row 0 current. That item is prefixed, so
    // playing it brings STANDF back: five notices, five sends, and a list equal to the first.
    void arrowKeysPlayEachItemThatBecomesCurrent() {
        CBrowserPanel panel;
        Texts before, after;
        int currentAfterMove = 0;
        RunModal(panel, [&](QWidget* w) {
            panel.m_browser.SelectPosture(POSTURE_STANDF);
            before = ListTexts(w);
            List(w)->setFocus();
            QTRY_VERIFY(List(w)->hasFocus());
            for (int n = 0; n < 3; ++n)
                PressKey(Qt::Key_Down);
            PressKey(Qt::Key_Up);
            // STANDB's first items move on to STANDF, with a fresh list and nothing current.
            panel.m_browser.SelectPosture(POSTURE_STANDB);
            PressKey(Qt::Key_Home);
            currentAfterMove = panel.m_lbActions.GetCurSel();
            after = ListTexts(w);
            ClickButton(w, IDC_QUIT);
        });
        QCOMPARE(before.size(), size_t(7));
        QCOMPARE(panel.chosen.size(), size_t(5));
        Texts expected;
        // The expected sends are built from the recorded notices with the prefix taken off, so a
        // missing, doubled or reordered send shows up.
        for (const std::string& text : panel.chosen)
            expected.push_back(Wire(NameOf(text)));
        QCOMPARE(api->SentTexts(), expected);
        // Each key press made a different item current, and each was played as it came.
        QCOMPARE(panel.chosenAt, std::vector<int>({0, 1, 2, 1, 0}));
        QCOMPARE(panel.chosen[4], WithPrefix("L_CONTACT.M_FLEFT.S_PICKUP.standb"));
        QCOMPARE(currentAfterMove, LB_ERR);
        QCOMPARE(after, before);
    }

    void clickedActionsFollowTheirEndPosture() {
        CBrowserPanel panel;
        Texts standb, standf;
        QString stayed, moved, backAndForth;
        // -2 is neither a row nor LB_ERR, so a value that was never read cannot pass for either.
        int currentAfterStay = -2, currentAfterMove = -2;
        RunModal(panel, [&](QWidget* w) {
            panel.m_browser.SelectPosture(POSTURE_STANDB);
            standb = ListTexts(w);
            // This item has no prefix and ends in the posture it starts from, so the list is not
            // rebuilt and row 9, the last of ten, stays current.
            ClickItem(w, "E_MOVEPOS.M_STAND.S_STANDB");
            stayed = Box(w)->currentText();
            currentAfterStay = panel.m_lbActions.GetCurSel();
            ClickItem(w, WithPrefix("L_CONTACT.M_FRONT.S_PICKUP.standb"));
            moved = Box(w)->currentText();
            currentAfterMove = panel.m_lbActions.GetCurSel();
            standf = ListTexts(w);
            panel.m_browser.SelectPosture(POSTURE_SLEEPG1);
            ClickItem(w, WithPrefix("L_PHYSI.M_SLEEPY.S_LEFTRIGHT.sleepg1"));
            backAndForth = Box(w)->currentText();
            // This item is found only if the click before it has already moved the browser to
            // SLEEPG3 and filled in that posture's list. Playing it leads back to SLEEPG1.
            ClickItem(w, WithPrefix("L_PHYSI.M_SLEEPY.S_LEFTRIGHT.sleepg3"));
            backAndForth += " " + Box(w)->currentText();
            ClickButton(w, IDC_QUIT);
        });
        QCOMPARE(standb.size(), size_t(10));
        QCOMPARE(Prefixed(standb), 9);
        QCOMPARE(standb.front(), WithPrefix("L_CONTACT.M_FLEFT.S_PICKUP.standb"));
        QCOMPARE(standb[8], WithPrefix("L_CONTACT.M_FRONT.S_PICKUPNEAR.standb"));
        QCOMPARE(standb.back(), std::string("E_MOVEPOS.M_STAND.S_STANDB"));
        QCOMPARE(stayed, QString("STANDB"));
        QCOMPARE(currentAfterStay, 9);
        QCOMPARE(moved, QString("STANDF"));
        QCOMPARE(currentAfterMove, LB_ERR);
        // The first two texts are equal: repeated catalogue entries keep a row each. None is
        // prefixed.
        QCOMPARE(standf,
                 Texts({"E_CLINIC.M_CHECK.S_MRKICK.standf", "E_CLINIC.M_CHECK.S_MRKICK.standf",
                        "L_CHGPOS.M_STAND.S_NORMAL.standf", "L_CONTACT.M_FLEFT.S_MRKICK",
                        "L_CONTACT.M_FRIGHT.S_MRKICK", "L_CONTACT.M_LEFT.S_MRKICK",
                        "L_CONTACT.M_RIGHT.S_MRKICK"}));
        QCOMPARE(backAndForth, QString("SLEEPG3 SLEEPG1"));
        QCOMPARE(api->SentTexts(), Texts({Wire("E_MOVEPOS.M_STAND.S_STANDB"),
                                          Wire("L_CONTACT.M_FRONT.S_PICKUP.standb"),
                                          Wire("L_PHYSI.M_SLEEPY.S_LEFTRIGHT.sleepg1"),
                                          Wire("L_PHYSI.M_SLEEPY.S_LEFTRIGHT.sleepg3")}));
    }

    void repeatsAndStandAgainThenNothingPlaysByItself() {
        CBrowserPanel panel;
        int barks = 0, currentAfterStand = -2, itemsAfterStand = 0;
        RunModal(panel, [&](QWidget* w) {
            panel.m_browser.SelectPosture(POSTURE_STAND);
            QListView* list = List(w);
            // Every row with this text is clicked by its index, since ClickItem would hit the
            // first one each time. The action stays in STAND, so the rows keep their places and
            // the clicked row is still current afterwards.
            for (int k = 0; k < RowCount(list); ++k) {
                if (RowText(list, k) != "L_FDSP.M_COMFORT.S_BARK.stand")
                    continue;
                ++barks;
                ClickRow(list, k);
                QCOMPARE(panel.m_lbActions.GetCurSel(), k);
            }
            // Stand while STAND is shown: the list is built again, with nothing current.
            panel.m_browser.SelectPosture(POSTURE_STAND);
            currentAfterStand = panel.m_lbActions.GetCurSel();
            itemsAfterStand = RowCount(List(w));
            panel.m_browser.RefillActionList();
            panel.m_browser.SelectPosture(POSTURE_SIT);
            ClickButton(w, IDC_QUIT);
        });
        QCOMPARE(barks, 7);
        // Seven sends for seven clicks: the later posture selections and the refill have added
        // none.
        QCOMPARE(api->SentTexts(), Texts(7, Wire("L_FDSP.M_COMFORT.S_BARK.stand")));
        QCOMPARE(panel.chosen.size(), size_t(7));
        QCOMPARE(currentAfterStand, LB_ERR);
        QCOMPARE(itemsAfterStand, 87);
    }

    void failedSendStillMovesOn() {
        // Set after init has connected, so the connection stands and it is the send that fails.
        api->failSend = true;
        MessageBoxWatcher boxes;
        CBrowserPanel panel;
        QString moved;
        int items = 0;
        RunModal(panel, [&](QWidget* w) {
            panel.m_browser.SelectPosture(POSTURE_SITI1);
            ClickItem(w, WithPrefix("L_CHGPOS.M_STAND.S_QUICK.sit"));
            moved = Box(w)->currentText();
            items = RowCount(List(w));
            ClickButton(w, IDC_QUIT);
        });
        // The failed send is reported once, yet the browser still goes on to the action's end
        // posture, STAND, with its full list of 87.
        QCOMPARE(boxes.seen.size(), 1);
        QCOMPARE(moved, QString("STAND"));
        QCOMPARE(items, 87);
    }
};

int main(int argc, char** argv) {
    return RunQtTestMain<ActionBrowserUiTest>(argc, argv, TEST_APP_NAME);
}

#include "ActionBrowserUiTest.moc"
