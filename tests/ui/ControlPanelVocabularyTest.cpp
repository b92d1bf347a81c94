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
#include "tests/support/PanelButtons.h"
#include "tests/support/WireTable.h"
#include "ui/ControlPanelDlg.h"

using testing_support::LoopbackPeer;
using testing_support::NO_POSTURE;
using testing_support::WireCommand;

namespace {

constexpr const char* TEST_APP_NAME = "roxu-panel-vocabulary-tests";
// This file's robots: 127.0.5.1 and 127.0.5.2.
constexpr const char* ROBOT_TEXT = "127.0.5.1";
const IpAddress4 kRobot{{127, 0, 5, 1}};
constexpr const char* GONE_ROBOT_TEXT = "127.0.5.2";
const IpAddress4 kGoneRobot{{127, 0, 5, 2}};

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
        // The panel's command buttons as the robot must see them; Quit is the 24th and sends
        // nothing. The table names every one, in the panel's tab order.
        const std::vector<WireCommand> commands = testing_support::ReadWireTable();
        std::vector<int> ids;
        for (const WireCommand& c : commands)
            ids.push_back(testing_support::PanelButtonId(c.panelId));
        QCOMPARE(ids, std::vector<int>(testing_support::PANEL_COMMAND_BUTTONS.begin(),
                                       testing_support::PANEL_COMMAND_BUTTONS.end()));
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
            for (int id : ids) {
                sockets.sends.clear();
                sockets.sleeps.clear();
                QPushButton* button = ButtonOf(w, id);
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
        QCOMPARE(seen.size(), commands.size());
        std::string expectedStream;
        int posture = NO_POSTURE, actions = 0;
        for (std::size_t i = 0; i < seen.size(); ++i) {
            const WireCommand& c = commands[i];
            const QByteArray where = QByteArray::fromStdString(c.panelId + " " + c.panelText);
            QVERIFY2(seen[i].label == QString::fromStdString(c.panelText), where);
            QVERIFY2(seen[i].sends == std::vector<std::string>{Wire(c.wire)}, where);
            QVERIFY2(seen[i].sleeps == std::vector<std::uint32_t>{100}, where);
            if (c.posture != NO_POSTURE) {
                posture = c.posture;
                actions = c.posture == 1   ? STAND_ACTIONS
                          : c.posture == 2 ? SIT_ACTIONS
                                           : LIE_ACTIONS;
            }
            QVERIFY2(seen[i].posture == posture, where);
            QVERIFY2(seen[i].actions == actions, where);
            expectedStream += Wire(c.wire);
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
