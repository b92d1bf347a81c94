// The real control panel's status fields against a scripted robot that has gone silent, on
// virtual time: what the fields show, and how the timer copes with ticks that take seconds.
#include <QAbstractButton>
#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ModalDriver.h"
#include "link/RobotLink.h"
#include "link/StatusMonitor.h"
#include "platform/VirtualTimerClock.h"
#include "platform/WinApp.h"
#include "platform/qt/QtWindow.h"
#include "res/ControlPanelIds.h"
#include "tests/support/ScriptedSocketApi.h"
#include "ui/ControlPanelDlg.h"

using testing_support::ScriptedSocketApi;

namespace {

constexpr const char* TEST_APP_NAME = "roxu-status-panel-tests";
const IpAddress4 kRobot{{127, 0, 6, 21}};

// A question that nobody answers: five reads of the echo, each 640 ms of polling, and the
// four 10 ms pauses between them.
constexpr std::uint64_t UNANSWERED_QUERY_MS = 3240;

constexpr int FIELDS[] = {IDC_STATUS_LINE, IDC_PINK_BALL, IDC_BONE, IDC_DISTANCE,
                          IDC_CLIFF_DISTANCE};
const std::vector<std::string> TEMPLATE_TEXTS = {"<< status >>", "Pink?", "Bone?", "<distance>",
                                                 "<distance2>"};

using Texts = std::vector<std::string>;

// The scripted robot, with a say in what happens whenever the link pauses.
class PausingRobot : public ScriptedSocketApi {
public:
    std::function<void(std::uint32_t ms)> onSleep;
    void Sleep(std::uint32_t ms) override {
        ScriptedSocketApi::Sleep(ms);
        if (onSleep)
            onSleep(ms);
    }
};

std::string Question(const char* variable) {
    return std::string("PRINT:%d:") + variable + '\0';
}

Texts Fields(const CWnd& panel) {
    Texts texts;
    for (int id : FIELDS)
        texts.push_back(panel.GetDlgItemText(id));
    return texts;
}

// The six questions of a cycle, in their order.
Texts OneCycle() {
    return {Question("Batt_Rest"), Question("Wait"),     Question("Pink_Ball"),
            Question("ROXUNE"),    Question("Distance"), Question("Distance_Cliff")};
}

} // namespace

class StatusMonitorPanelTest : public QObject {
    Q_OBJECT

    PausingRobot* robot = nullptr;

private slots:
    void init() {
        robot = new PausingRobot;
        QVERIFY(theLink.Connect(kRobot, ROBOT_PORT, nullptr));
    }
    void cleanup() {
        theLink.Close();
        delete robot;
        robot = nullptr;
    }

    // Silent before the first tick: that tick holds the window for both of its questions,
    // writes the status line once at its end, empty, and the rest of the cycle leaves the
    // other four fields as the template has them.
    void silentRobotEmptiesTheStatusLineAndLeavesTheRest() {
        plat::VirtualTimerClock clock;
        CControlPanelDlg panel;
        Texts atOpen, afterFirstTick, afterCycle, duringFirstTick;
        std::uint64_t firstTickMs = 0;
        std::size_t askedInFirstTick = 0;
        const int result = RunModal(panel, [&](QWidget* w) {
            atOpen = Fields(panel);
            robot->onSleep = [&](std::uint32_t) {
                duringFirstTick.push_back(panel.GetDlgItemText(IDC_STATUS_LINE));
            };
            const std::uint64_t start = robot->NowMs();
            clock.Advance(STATUS_TIMER_PERIOD_MS);
            firstTickMs = robot->NowMs() - start;
            robot->onSleep = nullptr;
            askedInFirstTick = robot->Sent().size();
            afterFirstTick = Fields(panel);
            for (int tick = 1; tick < 6; ++tick)
                clock.Advance(STATUS_TIMER_PERIOD_MS);
            afterCycle = Fields(panel);
            ClickButton(w, IDC_QUIT);
        });
        QCOMPARE(result, 1);
        QCOMPARE(atOpen, TEMPLATE_TEXTS);
        QCOMPARE(askedInFirstTick, std::size_t(2));
        QCOMPARE(firstTickMs, 2 * UNANSWERED_QUERY_MS);
        QVERIFY(!duringFirstTick.empty());
        QCOMPARE(duringFirstTick, Texts(duringFirstTick.size(), "<< status >>"));
        Texts expected = TEMPLATE_TEXTS;
        expected[0] = "";
        QCOMPARE(afterFirstTick, expected);
        QCOMPARE(afterCycle, expected);
        QCOMPARE(robot->SentTexts(), OneCycle());
        // The timer went with the window: nothing more is asked.
        clock.Advance(10 * STATUS_TIMER_PERIOD_MS);
        QCOMPARE(robot->Sent().size(), std::size_t(6));
    }

    // The robot ignores the battery and busy questions and answers the rest at once. The
    // 6.5 s of the first tick pass on the window's clock too, so a dozen expirations fall
    // inside it: they give one tick right after it, and then the timer keeps its period.
    void longTickIsFollowedByOneTickNotByTheBacklog() {
        plat::VirtualTimerClock clock;
        robot->onSleep = [&](std::uint32_t ms) { clock.Advance(ms); };
        robot->onSend = [&](const std::string& q) {
            if (q != Question("Batt_Rest") && q != Question("Wait"))
                robot->PeerSends(q + "1" + '\0'); // the query as sent serves as the echo
        };
        CControlPanelDlg panel;
        std::vector<std::size_t> asked;
        Texts afterLongTick, afterCycle;
        unsigned long long longTickEndedAt = 0;
        RunModal(panel, [&](QWidget* w) {
            const unsigned long long start = clock.Now();
            clock.Advance(STATUS_TIMER_PERIOD_MS);
            longTickEndedAt = clock.Now() - start;
            asked.push_back(robot->Sent().size());
            afterLongTick = Fields(panel);
            for (int tick = 0; tick < 3; ++tick) {
                clock.Advance(STATUS_TIMER_PERIOD_MS);
                asked.push_back(robot->Sent().size());
            }
            afterCycle = Fields(panel);
            ClickButton(w, IDC_QUIT);
        });
        QCOMPARE(longTickEndedAt, STATUS_TIMER_PERIOD_MS + 2 * UNANSWERED_QUERY_MS);
        // Phase 0 (two questions), then one tick of phase 1; then one tick per period:
        // bone, distance, cliff distance.
        QCOMPARE(asked, std::vector<std::size_t>({3, 4, 5, 6}));
        QCOMPARE(afterLongTick, Texts({"", "PINK", "Bone?", "<distance>", "<distance2>"}));
        QCOMPARE(afterCycle, Texts({"", "PINK", "BONE", "1 mm", "1 mm"}));
        QCOMPARE(robot->SentTexts(), OneCycle());
        robot->onSleep = nullptr;
    }
};

int main(int argc, char** argv) {
    return RunQtTestMain<StatusMonitorPanelTest>(argc, argv, TEST_APP_NAME);
}

#include "StatusMonitorPanelTest.moc"
