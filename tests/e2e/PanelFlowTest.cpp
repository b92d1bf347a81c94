// The control panel in the real program flow against roxu-sim: buttons and Enter pressed with
// the status timer running, the simulator's log holding exactly those commands, and Quit.
#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <string>
#include <vector>

#include "ModalDriver.h"
#include "app/RobotApp.h"
#include "link/RobotLink.h"
#include "platform/qt/QtWinApp.h"
#include "platform/qt/QtWindow.h"
#include "res/ControlPanelIds.h"
#include "res/Resource.h"
#include "tests/support/SimRobot.h"

namespace {

constexpr const char* ADDRESS_TITLE = "Enter ROXU's IP Address";
constexpr const char* PANEL_TITLE = "ROXU VMB-7 Action Player";
constexpr const char* ROBOT = "127.0.5.20";
// The %d is plain text here: the simulator logs the questions with it, so it is compared as it
// stands and not formatted.
constexpr const char* QUERY_PREFIX = "PRINT:%d:";

using Commands = std::vector<std::string>;

// Keeps order and duplicates, which the comparison needs because STOP_WALK is expected twice. The
// rfind from position 0 tests the start of the command, so a prefix found further in does not
// count.
Commands WithoutQueries(const Commands& commands) {
    Commands out;
    for (const std::string& c : commands)
        if (c.rfind(QUERY_PREFIX, 0) != 0)
            out.push_back(c);
    return out;
}

// The id must belong to a button below w: findChild gives null otherwise, and the callers use the
// result as it comes.
QAbstractButton* ButtonOf(QWidget* w, int id) {
    return w->findChild<QAbstractButton*>(ControlObjectName(id));
}

} // namespace

// The whole flow runs inside InitInstance: the two scripts are set up first, work the address
// dialog and the panel while it blocks, and leave their findings in locals that are verified once
// it has returned.
class PanelFlowTest : public QObject {
    Q_OBJECT

private slots:
    void buttonsReachTheRobotInOrderThenQuitClosesTheLink() {
        QTemporaryDir profile;
        // Has to come before the program opens its settings, so that they are looked up in the
        // temporary folder and not in the user's profile.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, profile.path());
        SimRobot robot(ROBOT);
        QVERIFY(robot.Listening());

        // Walk, turn, stop, look about, the three postures, the program, and Enter.
        const int clicks[] = {IDC_WALK_FORWARD, IDC_TURN_LEFT,   IDC_WALK_STOP,
                              IDC_LOOK_UP_LEFT, IDC_LOOK_CENTRE, IDC_LOOK_DOWN_RIGHT,
                              IDC_STAND,        IDC_SIT,         IDC_LIE,
                              IDC_PROGRAM_RUN,  IDC_PROGRAM_STOP};
        // The eleven clicks give the first eleven entries, one for one. The twelfth, a second
        // STOP_WALK, comes from Enter in the action list.
        const Commands expected = {"PLAY:ACTION:WALK:0:10000",
                                   "PLAY:ACTION:TURN:10000",
                                   "PLAY:ACTION:STOP_WALK",
                                   "PLAY:ACTION:MOVE.HEAD.FAST:60:45",
                                   "PLAY:ACTION:MOVE.HEAD.FAST:0:0",
                                   "PLAY:ACTION:MOVE.HEAD.FAST:-60:-45",
                                   "PLAY:ACTION:STAND",
                                   "PLAY:ACTION:SIT",
                                   "PLAY:ACTION:LIE",
                                   "RUN",
                                   "END",
                                   "PLAY:ACTION:STOP_WALK"};
        // The panel script stores its results here instead of verifying them. QVERIFY returns from
        // the function it stands in, which in the script would be the lambda, and Quit would then
        // not be pressed.
        bool statusShown = false, commandsLoggedWhileOpen = false;

        CRobotApp app;
        CWinAppImpl::Start(app, {});
        // Both scripts must exist before InitInstance is called, since the dialogs they work open
        // and close within that call.
        ModalScript address(ADDRESS_TITLE, [](QWidget* w) {
            const QStringList bytes = QString(ROBOT).split('.');
            const int ids[] = {IDC_ADDRESS_BYTE1, IDC_ADDRESS_BYTE2, IDC_ADDRESS_BYTE3,
                               IDC_ADDRESS_BYTE4};
            for (int i = 0; i < 4; ++i)
                w->findChild<QLineEdit*>(ControlObjectName(ids[i]))->setText(bytes[i]);
            PressKey(Qt::Key_Return);
        });
        ModalScript panel(PANEL_TITLE, [&](QWidget* w) {
            for (int id : clicks)
                QTest::mouseClick(ButtonOf(w, id), Qt::LeftButton);
            // Back in the action list, Enter presses the default button, the walk's Stop.
            w->activateWindow();
            w->findChild<QWidget*>(ControlObjectName(IDC_ACTION_LIST))->setFocus();
            // Focus arrives through the event loop, so it is waited for. If it does not come,
            // Enter is not sent and the final comparison lacks its twelfth command.
            if (QTest::qWaitFor([] {
                    return QApplication::focusWidget() &&
                           QApplication::focusWidget()->objectName() ==
                               ControlObjectName(IDC_ACTION_LIST);
                }))
                PressKey(Qt::Key_Return);
            // The status timer runs for real meanwhile: its first answers reach the window.
            auto* status = w->findChild<QLabel*>(ControlObjectName(IDC_STATUS_LINE));
            // The wait keeps handling events, which lets the timer fire. Any text other than the
            // label's first one counts as an answer.
            statusShown = QTest::qWaitFor([status] { return status->text() != "<< status >>"; });
            // Twelve commands and the model question that opens the connection make 13.
            commandsLoggedWhileOpen = robot.WaitForCommands(expected.size() + 1);
            ButtonOf(w, IDC_QUIT)->click();
        });
        // Returns false once the panel is closed, as there is no main loop left to run after it.
        QVERIFY(!app.InitInstance());
        QVERIFY(address.ran && !address.stuck);
        QVERIFY(panel.ran && !panel.stuck);

        QVERIFY(!theLink.IsOpen());
        // The simulator notices the closed connection in its own time, so its log is polled for up
        // to five seconds.
        QTRY_VERIFY_WITH_TIMEOUT(robot.Log().find("# closed by peer") != std::string::npos, 5000);
        QVERIFY(statusShown);
        QVERIFY(commandsLoggedWhileOpen);
        const Commands logged = robot.Commands();
        QVERIFY(!logged.empty());
        // The model question precedes anything the buttons send.
        QCOMPARE(logged.front(), std::string("PRINT:%d:RoxuType"));
        QCOMPARE(WithoutQueries(logged), expected);
        // More than 13 entries means at least one question besides the model question.
        QVERIFY(logged.size() > expected.size() + 1); // status queries came in between
    }
};

int main(int argc, char** argv) {
    return RunQtTestMain<PanelFlowTest>(argc, argv);
}

#include "PanelFlowTest.moc"
