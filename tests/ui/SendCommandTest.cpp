// SendCommand on the Qt backend with a scripted robot: message 9, the pause, the drain.
#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include "ModalDriver.h"
#include "link/RobotLink.h"
#include "link/SendCommand.h"
#include "platform/WinApp.h"
#include "tests/support/ScriptedSocketApi.h"

using testing_support::ScriptedSocketApi;

namespace {
constexpr const char* TEST_APP_NAME = "roxu-sender-tests";
const IpAddress4 kRobot{{127, 0, 1, 40}};
} // namespace

class SendCommandTest : public QObject {
    Q_OBJECT

private slots:
    void commandGoesOutAloneThenPauseThenDrain() {
        ScriptedSocketApi api;
        QVERIFY(theLink.Connect(kRobot, ROBOT_PORT, nullptr));
        api.PeerSends(std::string("OK") + '\0', 50);    // within the pause: dropped
        api.PeerSends(std::string("LATE") + '\0', 150); // after it: left for later
        MessageBoxWatcher boxes;
        SendCommand("PLAY:ACTION:STOP_WALK");
        QVERIFY(boxes.seen.isEmpty());
        QCOMPARE(api.Sent().size(), size_t(1));
        QCOMPARE(api.Sent()[0].bytes, std::string("PLAY:ACTION:STOP_WALK") + '\0');
        QCOMPARE(api.Sleeps(), std::vector<std::uint32_t>{100});
        QCOMPARE(api.PendingBytes(), size_t(5));
        // The next query's drain takes the late reply before it asks.
        // The query as sent ends in its NUL, so it serves as the echo.
        api.onSend = [&](const std::string& q) { api.PeerSends(q + "1" + '\0'); };
        api.Sleep(60);
        QCOMPARE(theLink.Query("Wait"), 1);
        theLink.Close();
    }

    void deadLinkShowsMessage9OncePerCommandThenPausesAndDrains() {
        ScriptedSocketApi api;
        QVERIFY(theLink.Connect(kRobot, ROBOT_PORT, nullptr));
        api.failSend = true;
        MessageBoxWatcher boxes;
        for (int click = 1; click <= 2; ++click) {
            int recvBefore = api.RecvCalls();
            SendCommand("RUN");
            QCOMPARE(boxes.seen.size(), click);
            QCOMPARE(api.Sleeps().size(), size_t(click));
            QVERIFY(api.RecvCalls() > recvBefore); // the drain ran after the box
        }
        for (const auto& seen : boxes.seen) {
            QCOMPARE(seen.text,
                     QString("Failed to send command to ROXU\nROXU may be disconnected"));
            QCOMPARE(seen.title, QString(TEST_APP_NAME));
            QCOMPARE(seen.icon, QMessageBox::Warning);
        }
        theLink.Close();
    }
};

int main(int argc, char** argv) {
    return RunQtTestMain<SendCommandTest>(argc, argv, TEST_APP_NAME);
}

#include "SendCommandTest.moc"
