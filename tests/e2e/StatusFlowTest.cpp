// The status fields end to end: the start-up flow to roxu-sim, then the panel's poll cycle on
// the window's virtual clock over real sockets, compared with what the simulator answered.
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListView>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "ModalDriver.h"
#include "app/RobotApp.h"
#include "link/RobotLink.h"
#include "link/StatusMonitor.h"
#include "platform/VirtualTimerClock.h"
#include "platform/Winsock.h"
#include "platform/qt/QtWinApp.h"
#include "platform/qt/QtWindow.h"
#include "res/ControlPanelIds.h"
#include "res/Resource.h"
#include "tests/support/ForwardingSocketApi.h"
#include "tests/support/SimRobot.h"

namespace {

constexpr const char* ADDRESS_TITLE = "Enter ROXU's IP Address";
constexpr const char* PANEL_TITLE = "ROXU VMB-7 Action Player";
// The test's own robot.
constexpr const char* SIM_ADDRESS = "127.0.6.22";
constexpr const char* SIM_SEED = "11";
constexpr int BYTE_IDS[] = {IDC_ADDRESS_BYTE1, IDC_ADDRESS_BYTE2, IDC_ADDRESS_BYTE3,
                            IDC_ADDRESS_BYTE4};
constexpr int FIELDS[] = {IDC_STATUS_LINE, IDC_PINK_BALL, IDC_BONE, IDC_DISTANCE,
                          IDC_CLIFF_DISTANCE};
constexpr int TICKS_PER_CYCLE = 6;
constexpr const char* QUERY_PREFIX = "PRINT:%d:";
// The simulator's battery starts full and loses a point a minute; distances stay in range.
constexpr int SIM_FULL_BATTERY = 87;
constexpr int SIM_DISTANCE_MIN = 150, SIM_DISTANCE_MAX = 1500;
constexpr int SIM_CLIFF_MIN = 60, SIM_CLIFF_MAX = 100;
// How long to go on polling for the end of a played action (it lasts 2 s on the simulator).
constexpr int ACTION_END_LIMIT_MS = 10000;

using Texts = std::vector<std::string>;

// The operating system's sockets and pauses, with every byte received noted on the way.
class TappedSockets : public testing_support::ForwardingSocketApi {
public:
    std::string received;

    // The value text last answered to each variable, from the echo and value pairs seen.
    std::map<std::string, int> Answers() const {
        Texts strings;
        std::string current;
        for (char c : received) {
            if (c != '\0') {
                current += c;
                continue;
            }
            strings.push_back(current);
            current.clear();
        }
        std::map<std::string, int> answers;
        for (std::size_t i = 0; i + 1 < strings.size(); ++i) {
            if (strings[i].rfind(QUERY_PREFIX, 0) != 0)
                continue;
            answers[strings[i].substr(std::string(QUERY_PREFIX).size())] =
                static_cast<int>(std::strtol(strings[i + 1].c_str(), nullptr, 10));
            ++i;
        }
        return answers;
    }

    int recv(plat::SOCKET s, char* buf, int len, int flags) override {
        const int r = ForwardingSocketApi::recv(s, buf, len, flags);
        if (r > 0)
            received.append(buf, static_cast<std::size_t>(r));
        return r;
    }

private:
    plat::SocketApiScope m_scope{*this};
};

std::string Formatted(const char* format, int value) {
    char text[STATUS_TEXT_SIZE];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// What the five fields must show for these answers, each read by its own format.
Texts Expected(const std::map<std::string, int>& a) {
    return {Formatted("Power = %d%%", a.at("Batt_Rest")) + (a.at("Wait") > 0 ? " Performing" : ""),
            a.at("Pink_Ball") != 0 ? "PINK" : "", a.at("ROXUNE") != 0 ? "BONE" : "",
            Formatted("%d mm", a.at("Distance")), Formatted("%d mm", a.at("Distance_Cliff"))};
}

Texts Fields(QWidget* w) {
    Texts texts;
    for (int id : FIELDS) {
        QWidget* field = w->findChild<QWidget*>(ControlObjectName(id));
        texts.push_back(field ? field->property("text").toString().toStdString() : "<missing>");
    }
    return texts;
}

void Click(QWidget* w, int id) {
    QTest::mouseClick(w->findChild<QAbstractButton*>(ControlObjectName(id)), Qt::LeftButton);
}

void Ticks(plat::VirtualTimerClock& clock, int n) {
    for (int i = 0; i < n; ++i)
        clock.Advance(STATUS_TIMER_PERIOD_MS);
}

} // namespace

class StatusFlowTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_profile;

private slots:
    void init() {
        m_profile = std::make_unique<QTemporaryDir>();
        QVERIFY(m_profile->isValid());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_profile->path());
    }

    void fieldsShowTheSimulatorAndPerformingComesAndGoes() {
        SimRobot robot(SIM_ADDRESS, {"--seed", SIM_SEED});
        QVERIFY(robot.Listening());
        TappedSockets tap;
        // From before the panel exists, so that no tick comes but those the test makes.
        plat::VirtualTimerClock clock;

        Texts atOpen, afterCycle, walking, stopped, playing, ended;
        std::map<std::string, int> firstAnswers;
        std::vector<std::string> cycleAsked;
        std::string played;
        bool endSeen = false;
        std::size_t commandsAtOpen = 0;

        CRobotApp app;
        CWinAppImpl::Start(app, {});
        ModalScript address(ADDRESS_TITLE, [](QWidget* w) {
            const QStringList bytes = QString(SIM_ADDRESS).split('.');
            for (int i = 0; i < 4; ++i)
                w->findChild<QLineEdit*>(ControlObjectName(BYTE_IDS[i]))->setText(bytes[i]);
            PressKey(Qt::Key_Return);
        });
        ModalScript panel(PANEL_TITLE, [&](QWidget* w) {
            atOpen = Fields(w);
            commandsAtOpen = robot.Commands().size();
            Ticks(clock, TICKS_PER_CYCLE);
            afterCycle = Fields(w);
            firstAnswers = tap.Answers();
            if (qEnvironmentVariableIsSet("ROXU_UI_SNAPSHOTS")) {
                w->grab().save(qEnvironmentVariable("ROXU_UI_SNAPSHOTS") + "/status-cycle.png");
                for (const auto& [name, value] : firstAnswers)
                    qInfo("the simulator answered %s = %d", name.c_str(), value);
            }
            robot.WaitForCommands(commandsAtOpen + TICKS_PER_CYCLE);
            const std::vector<std::string> all = robot.Commands();
            cycleAsked.assign(all.begin() + static_cast<long>(commandsAtOpen), all.end());

            // The phase is 0 again after a cycle: each first tick below asks Wait.
            Click(w, IDC_WALK_FORWARD);
            Ticks(clock, 1);
            walking = Fields(w);
            if (qEnvironmentVariableIsSet("ROXU_UI_SNAPSHOTS"))
                w->grab().save(qEnvironmentVariable("ROXU_UI_SNAPSHOTS") + "/status-walking.png");
            Ticks(clock, TICKS_PER_CYCLE - 1);
            Click(w, IDC_WALK_STOP);
            Ticks(clock, 1);
            stopped = Fields(w);
            Ticks(clock, TICKS_PER_CYCLE - 1);

            // Choose the first start posture by keyboard, then play its first action.
            auto* box = w->findChild<QComboBox*>(ControlObjectName(IDC_START_POSTURE));
            auto* list = w->findChild<QListView*>(ControlObjectName(IDC_ACTION_LIST));
            box->setFocus();
            const bool focused = QTest::qWaitFor([box] { return box->hasFocus(); });
            if (focused)
                PressKey(Qt::Key_Down);
            if (RowCount(list) > 0) {
                played = RowText(list, 0).toStdString();
                ClickRow(list, 0);
            }
            Ticks(clock, 1);
            playing = Fields(w);
            Ticks(clock, TICKS_PER_CYCLE - 1);
            // The action ends on the simulator's own clock; poll a cycle at a time.
            endSeen = QTest::qWaitFor(
                [&] {
                    Ticks(clock, 1);
                    ended = Fields(w);
                    Ticks(clock, TICKS_PER_CYCLE - 1);
                    return ended[0].find(" Performing") == std::string::npos;
                },
                ACTION_END_LIMIT_MS);
            Click(w, IDC_QUIT);
        });
        QVERIFY(!app.InitInstance());
        QVERIFY(address.ran && !address.stuck);
        QVERIFY(panel.ran && !panel.stuck);

        QCOMPARE(atOpen, Texts({"<< status >>", "Pink?", "Bone?", "<distance>", "<distance2>"}));
        // One cycle asks the six variables once each, in their order, and nothing else.
        QCOMPARE(cycleAsked,
                 Texts({"PRINT:%d:Batt_Rest", "PRINT:%d:Wait", "PRINT:%d:Pink_Ball",
                        "PRINT:%d:ROXUNE", "PRINT:%d:Distance", "PRINT:%d:Distance_Cliff"}));
        QCOMPARE(firstAnswers.size(), std::size_t(7)); // RoxuType too, from the model check
        QVERIFY(firstAnswers.at("Batt_Rest") <= SIM_FULL_BATTERY &&
                firstAnswers.at("Batt_Rest") >= SIM_FULL_BATTERY - 1);
        QCOMPARE(firstAnswers.at("Wait"), 0);
        QVERIFY(firstAnswers.at("Distance") >= SIM_DISTANCE_MIN &&
                firstAnswers.at("Distance") <= SIM_DISTANCE_MAX);
        QVERIFY(firstAnswers.at("Distance_Cliff") >= SIM_CLIFF_MIN &&
                firstAnswers.at("Distance_Cliff") <= SIM_CLIFF_MAX);
        QCOMPARE(afterCycle, Expected(firstAnswers));

        const std::string power = Formatted("Power = %d%%", firstAnswers.at("Batt_Rest"));
        QCOMPARE(walking[0], power + " Performing");
        QCOMPARE(stopped[0], power);
        QVERIFY(!played.empty());
        QCOMPARE(robot.CountCommands("PLAY ACTION " + played), 1);
        QCOMPARE(playing[0], power + " Performing");
        QVERIFY2(endSeen, ended[0].c_str());
        QCOMPARE(ended[0], power);
        QCOMPARE(robot.CountCommands("PLAY:ACTION:WALK:0:10000"), 1);
        QCOMPARE(robot.CountCommands("PLAY:ACTION:STOP_WALK"), 1);
    }
};

int main(int argc, char** argv) {
    return RunQtTestMain<StatusFlowTest>(argc, argv);
}

#include "StatusFlowTest.moc"
