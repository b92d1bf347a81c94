// Every command button of the control panel, clicked on the Qt backend, against the bytes a
// robot on a real loopback socket receives, and the same robot gone from under the panel.
#include <QApplication>
#include <QComboBox>
#include <QListView>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <string>
#include <vector>

#include "ModalDriver.h"
#include "link/RobotLink.h"
#include "platform/VirtualTimerClock.h"
#include "platform/WinApp.h"
#include "platform/Winsock.h"
#include "platform/qt/QtWindow.h"
#include "res/ControlPanelIds.h"
#include "tests/support/ForwardingSocketApi.h"
#include "tests/support/LoopbackPeer.h"
#include "ui/ControlPanelDlg.h"

using testing_support::LoopbackPeer;

namespace {

constexpr const char* TEST_APP_NAME = "roxu-panel-vocabulary-tests";
// This file's robots: 127.0.5.1 and 127.0.5.2.
constexpr const char* ROBOT_TEXT = "127.0.5.1";
const IpAddress4 kRobot{{127, 0, 5, 1}};
constexpr const char* GONE_ROBOT_TEXT = "127.0.5.2";
const IpAddress4 kGoneRobot{{127, 0, 5, 2}};
constexpr int NO_POSTURE = -1;

// The operating system's sockets and sleep, with every send and pause noted on the way.
class WatchedSockets : public testing_support::ForwardingSocketApi {
public:
    WatchedSockets() : m_scope(*this) {}
    std::vector<std::string> sends;
    std::vector<std::uint32_t> sleeps;

    int send(plat::SOCKET s, const char* buf, int len, int flags) override {
        sends.emplace_back(buf, static_cast<std::size_t>(len));
        return ForwardingSocketApi::send(s, buf, len, flags);
    }
    void Sleep(std::uint32_t ms) override {
        sleeps.push_back(ms);
        ForwardingSocketApi::Sleep(ms);
    }

private:
    plat::SocketApiScope m_scope;
};

struct Button {
    int id;
    const char* label;
    const char* command;
    int posture; // the start posture the click selects, or NO_POSTURE
};

// The panel's command buttons as the robot must see them; Quit is the 24th and sends nothing.
const Button kButtons[] = {
    {IDC_WALK_FORWARD, "Fwd", "PLAY:ACTION:WALK:0:10000", NO_POSTURE},
    {IDC_WALK_FORWARD_LEFT, "FL", "PLAY:ACTION:WALK:45:10000", NO_POSTURE},
    {IDC_WALK_FORWARD_RIGHT, "FR", "PLAY:ACTION:WALK:-45:10000", NO_POSTURE},
    {IDC_WALK_BACKWARD, "Bwd", "PLAY:ACTION:WALK:-180:10000", NO_POSTURE},
    {IDC_WALK_BACKWARD_LEFT, "BL", "PLAY:ACTION:WALK:135:10000", NO_POSTURE},
    {IDC_WALK_BACKWARD_RIGHT, "BR", "PLAY:ACTION:WALK:-135:10000", NO_POSTURE},
    {IDC_TURN_LEFT, "Left", "PLAY:ACTION:TURN:10000", NO_POSTURE},
    {IDC_TURN_RIGHT, "Right", "PLAY:ACTION:TURN:-10000", NO_POSTURE},
    {IDC_WALK_STOP, "Stop", "PLAY:ACTION:STOP_WALK", NO_POSTURE},
    {IDC_LOOK_UP_LEFT, "UL", "PLAY:ACTION:MOVE.HEAD.FAST:60:45", NO_POSTURE},
    {IDC_LOOK_UP, "Up", "PLAY:ACTION:MOVE.HEAD.FAST:0:45", NO_POSTURE},
    {IDC_LOOK_UP_RIGHT, "UR", "PLAY:ACTION:MOVE.HEAD.FAST:-60:45", NO_POSTURE},
    {IDC_LOOK_LEFT, "L", "PLAY:ACTION:MOVE.HEAD.FAST:60:0", NO_POSTURE},
    {IDC_LOOK_CENTRE, "Cent", "PLAY:ACTION:MOVE.HEAD.FAST:0:0", NO_POSTURE},
    {IDC_LOOK_RIGHT, "R", "PLAY:ACTION:MOVE.HEAD.FAST:-60:0", NO_POSTURE},
    {IDC_LOOK_DOWN_LEFT, "DL", "PLAY:ACTION:MOVE.HEAD.FAST:60:-45", NO_POSTURE},
    {IDC_LOOK_DOWN, "Dwn", "PLAY:ACTION:MOVE.HEAD.FAST:0:-45", NO_POSTURE},
    {IDC_LOOK_DOWN_RIGHT, "DR", "PLAY:ACTION:MOVE.HEAD.FAST:-60:-45", NO_POSTURE},
    {IDC_STAND, "Stand", "PLAY:ACTION:STAND", 1},
    {IDC_SIT, "Sit", "PLAY:ACTION:SIT", 2},
    {IDC_LIE, "Lie", "PLAY:ACTION:LIE", 3},
    {IDC_PROGRAM_RUN, "Run", "RUN", NO_POSTURE},
    {IDC_PROGRAM_STOP, "Stop", "END", NO_POSTURE},
};
// How many actions each basic posture starts (the catalogue's own counts).
constexpr int STAND_ACTIONS = 87, SIT_ACTIONS = 57, LIE_ACTIONS = 61;

std::string Wire(const std::string& command) {
    return command + '\0';
}

QPushButton* ButtonOf(QWidget* w, int id) {
    return w->findChild<QPushButton*>(ControlObjectName(id));
}

} // namespace

class ControlPanelVocabularyTest : public QObject {
    Q_OBJECT

private slots:
    void everyButtonSendsItsCommandAloneInOneSend() {
        LoopbackPeer robot(ROBOT_TEXT, ROBOT_PORT);
        QVERIFY(robot.Listening());
        WatchedSockets sockets;
        plat::VirtualTimerClock noStatusTicks;
        QVERIFY(theLink.Connect(kRobot, ROBOT_PORT, nullptr));
        QVERIFY(robot.Accept());
        MessageBoxWatcher boxes;

        struct Seen {
            QString label;
            std::vector<std::string> sends;
            std::vector<std::uint32_t> sleeps;
            int posture;
            int actions;
        };
        std::vector<Seen> seen;
        int pushButtons = 0;
        std::string played;
        std::vector<std::string> playSends;
        CControlPanelDlg panel;
        const int result = RunModal(panel, [&](QWidget* w) {
            pushButtons = static_cast<int>(w->findChildren<QPushButton*>().size());
            auto* box = w->findChild<QComboBox*>(ControlObjectName(IDC_START_POSTURE));
            auto* list = w->findChild<QListView*>(ControlObjectName(IDC_ACTION_LIST));
            for (const Button& b : kButtons) {
                sockets.sends.clear();
                sockets.sleeps.clear();
                QPushButton* button = ButtonOf(w, b.id);
                if (!button) {
                    seen.push_back({"<missing>", {}, {}, 0, 0});
                    continue;
                }
                QTest::mouseClick(button, Qt::LeftButton);
                seen.push_back({button->text(), sockets.sends, sockets.sleeps, box->currentIndex(),
                                RowCount(list)});
            }
            // One item of the list, to see the play command's blanks on the wire; the last
            // one, since those that change the posture come first and carry a prefix.
            sockets.sends.clear();
            const int last = RowCount(list) - 1;
            played = RowText(list, last).toStdString();
            ClickRow(list, last);
            playSends = sockets.sends;
            sockets.sends.clear();
            ButtonOf(w, IDC_QUIT)->click();
        });
        const std::vector<std::string> sentAtQuit = sockets.sends;
        QVERIFY(theLink.Close());

        QCOMPARE(result, 1);
        QVERIFY(boxes.seen.isEmpty());
        QCOMPARE(pushButtons, 24);
        QCOMPARE(seen.size(), std::size(kButtons));
        std::string expectedStream;
        int posture = NO_POSTURE, actions = 0;
        for (std::size_t i = 0; i < seen.size(); ++i) {
            const Button& b = kButtons[i];
            const QByteArray where = QByteArray::number(b.id) + " " + b.label;
            QVERIFY2(seen[i].label == b.label, where);
            QVERIFY2(seen[i].sends == std::vector<std::string>{Wire(b.command)}, where);
            QVERIFY2(seen[i].sleeps == std::vector<std::uint32_t>{100}, where);
            if (b.posture != NO_POSTURE) {
                posture = b.posture;
                actions = b.posture == 1   ? STAND_ACTIONS
                          : b.posture == 2 ? SIT_ACTIONS
                                           : LIE_ACTIONS;
            }
            QVERIFY2(seen[i].posture == posture, where);
            QVERIFY2(seen[i].actions == actions, where);
            expectedStream += Wire(b.command);
        }
        // The play command names the action with blanks, never colons.
        QVERIFY(!played.empty() && played[0] != ' ');
        QCOMPARE(playSends, std::vector<std::string>{Wire("PLAY ACTION " + played)});
        expectedStream += Wire("PLAY ACTION " + played);
        QVERIFY(sentAtQuit.empty());
        // The robot got exactly that, and then the end of the connection.
        QCOMPARE(robot.Read(expectedStream.size() + 1, 2000), expectedStream);
    }

    // The robot resets the connection: every click reports it once and still does the rest.
    void robotGoneOnTheRealSocket() {
        LoopbackPeer robot(GONE_ROBOT_TEXT, ROBOT_PORT);
        QVERIFY(robot.Listening());
        plat::VirtualTimerClock noStatusTicks;
        QVERIFY(theLink.Connect(kGoneRobot, ROBOT_PORT, nullptr));
        QVERIFY(robot.Accept());
        robot.Reset();
        MessageBoxWatcher boxes;
        std::vector<int> boxesAfter, postures;
        CControlPanelDlg panel;
        const int result = RunModal(panel, [&](QWidget* w) {
            auto* box = w->findChild<QComboBox*>(ControlObjectName(IDC_START_POSTURE));
            for (int id : {IDC_WALK_FORWARD, IDC_STAND, IDC_SIT}) {
                QTest::mouseClick(ButtonOf(w, id), Qt::LeftButton);
                boxesAfter.push_back(static_cast<int>(boxes.seen.size()));
                postures.push_back(box->currentIndex());
            }
            ButtonOf(w, IDC_QUIT)->click();
        });
        theLink.Close();
        QCOMPARE(result, 1);
        QCOMPARE(boxesAfter, std::vector<int>({1, 2, 3}));
        QCOMPARE(postures, std::vector<int>({NO_POSTURE, 1, 2}));
        for (const auto& s : boxes.seen) {
            QCOMPARE(s.text, QString("Failed to send command to ROXU\nROXU may be disconnected"));
            QCOMPARE(s.title, QString(TEST_APP_NAME));
            QCOMPARE(s.icon, QMessageBox::Warning);
        }
    }
};

int main(int argc, char** argv) {
    return RunQtTestMain<ControlPanelVocabularyTest>(argc, argv, TEST_APP_NAME);
}

#include "ControlPanelVocabularyTest.moc"
