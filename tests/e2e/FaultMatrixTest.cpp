// Misbehaving robots end to end: the whole run against roxu-sim in each fault, with what the
// user sees and how long the link waited in every step.
#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ModalDriver.h"
#include "app/RobotApp.h"
#include "link/RobotLink.h"
#include "link/SendCommand.h"
#include "link/StatusMonitor.h"
#include "platform/DialogTemplate.h"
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
// Offered by the address dialog and remembered before each run; nobody listens there.
constexpr const char* EARLIER_ADDRESS = "127.0.7.59";
constexpr int BYTE_IDS[] = {IDC_ADDRESS_BYTE1, IDC_ADDRESS_BYTE2, IDC_ADDRESS_BYTE3,
                            IDC_ADDRESS_BYTE4};
constexpr int FIELD_IDS[] = {IDC_STATUS_LINE, IDC_PINK_BALL, IDC_BONE, IDC_DISTANCE,
                             IDC_CLIFF_DISTANCE};
// What the user does before the status cycle, and again after it.
constexpr int FIRST_BUTTONS[] = {IDC_WALK_FORWARD, IDC_WALK_STOP, IDC_LOOK_CENTRE, IDC_SIT};
constexpr int LATER_BUTTONS[] = {IDC_TURN_LEFT, IDC_WALK_STOP, IDC_LOOK_UP, IDC_STAND};
constexpr const char* FIRST_COMMANDS[] = {"PLAY:ACTION:WALK:0:10000", "PLAY:ACTION:STOP_WALK",
                                          "PLAY:ACTION:MOVE.HEAD.FAST:0:0", "PLAY:ACTION:SIT"};
constexpr const char* LATER_COMMANDS[] = {"PLAY:ACTION:TURN:10000", "PLAY:ACTION:STOP_WALK",
                                          "PLAY:ACTION:MOVE.HEAD.FAST:0:45", "PLAY:ACTION:STAND"};
constexpr int TICKS_PER_STATUS_CYCLE = 6;
constexpr int QUERIES_PER_STATUS_CYCLE = 6;
constexpr const char* QUERY_PREFIX = "PRINT:%d:";
// A run that gets stuck is ended from outside after this long; no case comes near it.
constexpr int SCRIPT_WAIT_MS = 10000;

// The link's waiting, in its own terms.
constexpr unsigned ByteWaitMs() {
    unsigned ms = 0;
    for (int tries = 1; tries <= POLL_GIVE_UP_TRIES; ++tries)
        ms += tries < POLL_FAST_TRIES ? POLL_FAST_PAUSE_MS : POLL_SLOW_PAUSE_MS;
    return ms;
}
constexpr unsigned BYTE_WAIT_MS = ByteWaitMs();
constexpr unsigned STRING_WAIT_MS = READ_STRING_MAX_FAILURES * BYTE_WAIT_MS +
                                    (READ_STRING_MAX_FAILURES - 1) * READ_STRING_RETRY_PAUSE_MS;
constexpr unsigned CLOSED_STRING_WAIT_MS =
    (READ_STRING_MAX_FAILURES - 1) * READ_STRING_RETRY_PAUSE_MS;
constexpr unsigned SILENT_OPEN_MS = MODEL_CHECK_ATTEMPTS * (MODEL_CHECK_PAUSE_MS + STRING_WAIT_MS);
static_assert(BYTE_WAIT_MS == 640 && STRING_WAIT_MS == 3240 && SILENT_OPEN_MS == 18700);
// An answer on its way may cost the fast polls of each of its two strings.
constexpr unsigned ON_ITS_WAY_MS = 2 * (POLL_FAST_TRIES - 1) * POLL_FAST_PAUSE_MS;
// The longest wait without a byte: one byte's polls and the retry pause of the string.
constexpr unsigned BYTE_GAP_MS = BYTE_WAIT_MS + READ_STRING_RETRY_PAUSE_MS;
// The most that one step may take in, whatever the robot sends: what its Drains may throw
// away and the two strings of each query. A Quit clicked meanwhile waits for no more.
constexpr unsigned long long QUERY_MOST_BYTES = DRAIN_MAX_BYTES + 2 * QUERY_REPLY_SIZE;
constexpr unsigned long long COMMAND_MOST_BYTES = DRAIN_MAX_BYTES;
constexpr unsigned long long TICK_MOST_BYTES = 2 * QUERY_MOST_BYTES;
constexpr unsigned long long OPEN_MOST_BYTES =
    MODEL_CHECK_ATTEMPTS * (DRAIN_MAX_BYTES + QUERY_MOST_BYTES);

// The operating system's sockets, with the link's waiting noted: every pause, and the
// longest wait for a byte, that is the polls and retry pauses in a row with no byte received,
// nothing sent and none of the protocol's own pauses (the model check's, a command's) between.
class WaitWatch final : public testing_support::ForwardingSocketApi {
public:
    struct Figures {
        unsigned long long pausedMs = 0;
        unsigned longestWaitMs = 0;
        unsigned long long bytesIn = 0;
    };
    // What has been noted since the last call.
    Figures Take() {
        Figures f = m_figures;
        m_figures = {};
        m_waiting = 0;
        return f;
    }

    int send(plat::SOCKET s, const char* b, int l, int f) override {
        m_waiting = 0;
        return ForwardingSocketApi::send(s, b, l, f);
    }
    int recv(plat::SOCKET s, char* b, int l, int f) override {
        const int r = ForwardingSocketApi::recv(s, b, l, f);
        if (r > 0) {
            m_figures.bytesIn += static_cast<unsigned>(r);
            m_waiting = 0;
        }
        return r;
    }
    void Sleep(std::uint32_t ms) override {
        m_figures.pausedMs += ms;
        if (ms == MODEL_CHECK_PAUSE_MS || ms == COMMAND_SETTLE_MS) {
            m_waiting = 0;
        } else {
            m_waiting += ms;
            m_figures.longestWaitMs = std::max(m_figures.longestWaitMs, m_waiting);
        }
        ForwardingSocketApi::Sleep(ms);
    }

private:
    Figures m_figures;
    unsigned m_waiting = 0;
};

struct Range {
    unsigned long long lo, hi;
};
constexpr Range Exactly(unsigned long long ms) {
    return {ms, ms};
}
constexpr Range ANY_LENGTH = {0, ~0ull};
// A model check answered at once: its pause, and the polls of an answer on its way.
constexpr Range PROMPT_OPEN = {MODEL_CHECK_PAUSE_MS, MODEL_CHECK_PAUSE_MS + ON_ITS_WAY_MS};
constexpr Range PROMPT_CYCLE = {0, QUERIES_PER_STATUS_CYCLE* ON_ITS_WAY_MS};
// A model check that may pass at any of its attempts, or fail after all of them, each
// answered or refused at once.
constexpr Range PROMPT_ATTEMPTS = {MODEL_CHECK_PAUSE_MS,
                                   MODEL_CHECK_ATTEMPTS*(MODEL_CHECK_PAUSE_MS + ON_ITS_WAY_MS)};
// Queries on a connection that the robot has ended: each fails at once or after the retry
// pauses of one string, the polls of what was still on its way included.
constexpr Range CLOSED_CYCLE = {0,
                                QUERIES_PER_STATUS_CYCLE*(CLOSED_STRING_WAIT_MS + ON_ITS_WAY_MS)};

// The fields after the status cycle, as patterns of the whole text; "{kept}" stands for the
// text the field had when the panel opened.
using Shown = std::vector<QString>;
const Shown NOTHING_NEW = {"", "{kept}", "{kept}", "{kept}", "{kept}"};
const Shown ANYTHING = {".*", ".*", ".*", ".*", ".*"};
// Each field as it was, or with a value that came through.
const Shown KEPT_OR_NEW = {"(Power = \\d+%)?( Performing)?", "PINK|{kept}|", "BONE|{kept}|",
                           "\\d+ mm|{kept}", "\\d+ mm|{kept}"};

// Whether the model check passes, so that the panel opens and the address is remembered.
enum class Check { Fails, Passes, EitherWay };
using enum Check;

// A row names what applies to its fault; a model check that fails leaves the panel's fields
// (cycle, link, shown, cycleBytes) out.
struct FaultCase {
    const char* tag;
    const char* address;
    std::vector<std::string> switches;
    Check check;
    Range open;                               // from the connect to the panel, or to message 8
    unsigned longestWaitMs;                   // in any one step
    Range cycle = {};                         // the six ticks of one status cycle
    bool linkDiesBeforeLaterCommands = false; // each later command then shows message 9
    Shown shown = {};                         // the fields after the cycle
    const char* simNote = nullptr;            // the simulator's own note that the fault took place
    unsigned long long cycleBytes = 0;        // at least this much comes in during the status cycle
};

// Messages the robot has heard before the status cycle: the model check and the commands.
const std::string BEFORE_CYCLE = std::to_string(1 + std::size(FIRST_BUTTONS));
const std::string FIRST_QUESTION = std::to_string(2 + std::size(FIRST_BUTTONS));

const std::vector<FaultCase>& Cases() {
    static const std::vector<FaultCase> cases = {
        {.tag = "silent",
         .address = "127.0.7.1",
         .switches = {"--silent"},
         .check = Fails,
         .open = Exactly(SILENT_OPEN_MS),
         .longestWaitMs = STRING_WAIT_MS},
        {.tag = "silent-after-check",
         .address = "127.0.7.2",
         .switches = {"--silent-after-check"},
         .check = Passes,
         .open = PROMPT_OPEN,
         .longestWaitMs = STRING_WAIT_MS,
         .cycle = Exactly(QUERIES_PER_STATUS_CYCLE * STRING_WAIT_MS),
         .shown = NOTHING_NEW},
        {.tag = "close-on-check",
         .address = "127.0.7.3",
         .switches = {"--close-on-check"},
         .check = Fails,
         .open = {MODEL_CHECK_ATTEMPTS * MODEL_CHECK_PAUSE_MS + CLOSED_STRING_WAIT_MS,
                  MODEL_CHECK_ATTEMPTS *
                      (MODEL_CHECK_PAUSE_MS + CLOSED_STRING_WAIT_MS + ON_ITS_WAY_MS)},
         .longestWaitMs = BYTE_GAP_MS,
         .simNote = "# closed"},
        {.tag = "close-mid-echo",
         .address = "127.0.7.4",
         .switches = {"--close-mid-echo"},
         .check = Passes,
         .open = PROMPT_OPEN,
         .longestWaitMs = BYTE_GAP_MS,
         .cycle = {CLOSED_STRING_WAIT_MS, CLOSED_CYCLE.hi},
         .linkDiesBeforeLaterCommands = true,
         .shown = NOTHING_NEW,
         .simNote = "# closed"},
        {.tag = "reset",
         .address = "127.0.7.5",
         .switches = {"--reset-after", BEFORE_CYCLE},
         .check = Passes,
         .open = PROMPT_OPEN,
         .longestWaitMs = BYTE_GAP_MS,
         .cycle = CLOSED_CYCLE,
         .linkDiesBeforeLaterCommands = true,
         .shown = NOTHING_NEW,
         .simNote = "# reset"},
        // A byte every 600 ms: no wait for a byte ever exceeds one byte's polls and a retry.
        // Yet the last look for a byte comes 590 ms into its polls, so a byte due at 600 ms
        // mostly arrives after it and costs its string one of its five failures: whether the
        // 18-byte echo survives a model check depends on how the two clocks drift, so the
        // check may need a second attempt, or fail.
        {.tag = "drip",
         .address = "127.0.7.6",
         .switches = {"--drip", "600"},
         .check = EitherWay,
         .open = ANY_LENGTH,
         .longestWaitMs = BYTE_GAP_MS,
         .cycle = ANY_LENGTH,
         .shown = ANYTHING},
        // A byte every 550 ms always comes before that last look: the model check passes at
        // its first attempt, its 20 bytes one after the other. The queue of replies then makes
        // every answer late, so what the fields show depends on where each question lands.
        {.tag = "drip-550",
         .address = "127.0.7.12",
         .switches = {"--drip", "550"},
         .check = Passes,
         .open = {MODEL_CHECK_PAUSE_MS + 19 * 500, MODEL_CHECK_PAUSE_MS + 19 * 600},
         .longestWaitMs = BYTE_WAIT_MS,
         .cycle = ANY_LENGTH,
         .shown = ANYTHING},
        {.tag = "wrong-echo",
         .address = "127.0.7.7",
         .switches = {"--wrong-echo"},
         .check = Passes,
         .open = PROMPT_OPEN,
         .longestWaitMs = BYTE_GAP_MS,
         .cycle = PROMPT_CYCLE,
         .shown = NOTHING_NEW},
        // The first 127 characters of the stretched echo match; the next 127, all digits,
        // are the value, which saturates.
        {.tag = "long-strings",
         .address = "127.0.7.8",
         .switches = {"--long-strings"},
         .check = Passes,
         .open = PROMPT_OPEN,
         .longestWaitMs = BYTE_GAP_MS,
         .cycle = PROMPT_CYCLE,
         .shown = {"(Power = 2147483647% Performing| Performing|Power = 2147483647%|)",
                   "PINK|{kept}", "BONE|{kept}", "2147483647 mm|{kept}", "2147483647 mm|{kept}"}},
        {.tag = "garbage",
         .address = "127.0.7.9",
         .switches = {"--garbage"},
         .check = Passes,
         .open = PROMPT_OPEN,
         .longestWaitMs = BYTE_GAP_MS,
         .cycle = PROMPT_CYCLE,
         .shown = NOTHING_NEW},
        // Beyond 64 bits and its negative by turns: they saturate, and -1 never comes out.
        {.tag = "huge-values",
         .address = "127.0.7.10",
         .switches = {"--huge-values"},
         .check = Passes,
         .open = PROMPT_OPEN,
         .longestWaitMs = BYTE_GAP_MS,
         .cycle = PROMPT_CYCLE,
         .shown = {"Power = 2147483647%", "PINK", "BONE", "2147483647 mm", "-2147483648 mm"}},
        // Four megabytes of noise behind the answer to the first question of the cycle: each
        // later question drains its share, without a pause, and finds noise or an answer.
        {.tag = "flood",
         .address = "127.0.7.11",
         .switches = {"--flood", "4000000", "--flood-after", FIRST_QUESTION},
         .check = Passes,
         .open = PROMPT_OPEN,
         .longestWaitMs = BYTE_GAP_MS,
         .cycle = PROMPT_CYCLE,
         .shown = KEPT_OR_NEW,
         .simNote = "# flood started",
         .cycleBytes = DRAIN_MAX_BYTES},
        // Noise without end from the connect on: the model check drains its share in each
        // attempt and mostly finds noise, now and then an answer between the noise.
        {.tag = "flood-forever",
         .address = "127.0.21.1",
         .switches = {"--flood-forever"},
         .check = EitherWay,
         .open = PROMPT_ATTEMPTS,
         .longestWaitMs = BYTE_GAP_MS,
         .cycle = PROMPT_CYCLE,
         .shown = KEPT_OR_NEW,
         .simNote = "# flood without end started",
         .cycleBytes = DRAIN_MAX_BYTES},
        // Noise without end once the model check has been answered: the open panel.
        {.tag = "flood-forever-panel",
         .address = "127.0.21.2",
         .switches = {"--flood-forever", "--flood-after", "1"},
         .check = Passes,
         .open = PROMPT_OPEN,
         .longestWaitMs = BYTE_GAP_MS,
         .cycle = PROMPT_CYCLE,
         .shown = KEPT_OR_NEW,
         .simNote = "# flood without end started",
         .cycleBytes = DRAIN_MAX_BYTES},
    };
    return cases;
}

QString Prompt(unsigned id) {
    return QString::fromUtf8(FindStringResource(id));
}

QString FieldText(QWidget* panel, int id) {
    return panel->findChild<QLabel*>(ControlObjectName(id))->text();
}

// Runs a script inside the modal loop of the window with that title, once it is active.
class WhenActive {
public:
    WhenActive(const QString& title, std::function<void(QWidget*)> script) {
        QObject::connect(&m_poll, &QTimer::timeout, [this, title, script] {
            QWidget* w = ActiveModalWindow();
            if (!w || w->windowTitle() != title || !w->isActiveWindow() ||
                !QApplication::focusWidget())
                return;
            m_poll.stop();
            ran = true;
            script(w);
        });
        m_poll.start(10);
    }
    bool ran = false;

private:
    QTimer m_poll;
};

} // namespace

class FaultMatrixTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_profile;

    static QString Stored() {
        return QSettings(SETTINGS_REGISTRY_KEY, QCoreApplication::applicationName())
            .value(QString(SETTINGS_SECTION) + "/" + SETTINGS_ADDRESS_ENTRY)
            .toString();
    }

    // Clicks the buttons one by one: each pauses once, and shows message 9 or not.
    static void Press(QWidget* panel, const int* ids, std::size_t count, WaitWatch& watch,
                      MessageBoxWatcher& boxes, bool expectBox, const char* step) {
        for (std::size_t i = 0; i < count; ++i) {
            const auto seen = boxes.seen.size();
            panel->findChild<QAbstractButton*>(ControlObjectName(ids[i]))->click();
            const WaitWatch::Figures f = watch.Take();
            Note(step, f);
            QVERIFY2(
                f.pausedMs == COMMAND_SETTLE_MS,
                qPrintable(
                    QString("%1, button %2: paused %3 ms").arg(step).arg(ids[i]).arg(f.pausedMs)));
            CheckMostBytes(step, f, COMMAND_MOST_BYTES);
            QCOMPARE(boxes.seen.size(), seen + (expectBox ? 1 : 0));
            if (expectBox)
                QCOMPARE(boxes.seen.last().text, Prompt(IDS_SEND_FAILED));
        }
    }

    // Each step's figures go to the log as well, for whoever reads it.
    static void Note(const char* step, const WaitWatch::Figures& f) {
        qInfo("%s: paused %llu ms, longest wait for a byte %u ms, %llu bytes received", step,
              f.pausedMs, f.longestWaitMs, f.bytesIn);
    }

    static void CheckRange(const char* step, unsigned long long ms, Range r) {
        QVERIFY2(ms >= r.lo && ms <= r.hi, qPrintable(QString("%1 paused %2 ms, outside %3 to %4")
                                                          .arg(step)
                                                          .arg(ms)
                                                          .arg(r.lo)
                                                          .arg(r.hi)));
    }

    static void CheckMostBytes(const char* step, const WaitWatch::Figures& f,
                               unsigned long long most) {
        QVERIFY2(
            f.bytesIn <= most,
            qPrintable(
                QString("%1 took in %2 bytes, more than %3").arg(step).arg(f.bytesIn).arg(most)));
    }

    static void CheckLongestWait(const char* step, const WaitWatch::Figures& f, unsigned most) {
        QVERIFY2(f.longestWaitMs <= most,
                 qPrintable(QString("%1 waited %2 ms for a byte, more than %3")
                                .arg(step)
                                .arg(f.longestWaitMs)
                                .arg(most)));
    }

    // The panel's part of the run, from the moment it is up until just before Quit.
    static void UsePanel(QWidget* w, const FaultCase& c, plat::VirtualTimerClock& clock,
                         WaitWatch& watch, MessageBoxWatcher& boxes, QString& storedWhenOpen) {
        const WaitWatch::Figures open = watch.Take();
        Note("Open", open);
        CheckRange("Open", open.pausedMs, c.open);
        CheckLongestWait("Open", open, c.longestWaitMs);
        CheckMostBytes("Open", open, OPEN_MOST_BYTES);
        storedWhenOpen = Stored();
        QStringList before;
        for (int id : FIELD_IDS)
            before << FieldText(w, id);

        Press(w, FIRST_BUTTONS, std::size(FIRST_BUTTONS), watch, boxes, false, "first");
        WaitWatch::Figures cycle;
        for (int tick = 0; tick < TICKS_PER_STATUS_CYCLE; ++tick) {
            clock.Advance(STATUS_TIMER_PERIOD_MS);
            const WaitWatch::Figures f = watch.Take();
            CheckMostBytes("a status tick", f, TICK_MOST_BYTES);
            cycle.pausedMs += f.pausedMs;
            cycle.longestWaitMs = std::max(cycle.longestWaitMs, f.longestWaitMs);
            cycle.bytesIn += f.bytesIn;
        }
        Note("the status cycle", cycle);
        CheckRange("the status cycle", cycle.pausedMs, c.cycle);
        CheckLongestWait("the status cycle", cycle, c.longestWaitMs);
        QVERIFY2(cycle.bytesIn >= c.cycleBytes, "the flood did not come");
        QVERIFY(boxes.seen.isEmpty());
        for (std::size_t i = 0; i < std::size(FIELD_IDS); ++i) {
            QString pattern = c.shown[i];
            pattern.replace("{kept}", QRegularExpression::escape(before[i]));
            const QString text = FieldText(w, FIELD_IDS[i]);
            qInfo("field %d shows \"%s\"", FIELD_IDS[i], qPrintable(text));
            QVERIFY2(QRegularExpression(QRegularExpression::anchoredPattern(pattern))
                         .match(text)
                         .hasMatch(),
                     qPrintable(QString("field %1 shows \"%2\", not /%3/")
                                    .arg(FIELD_IDS[i])
                                    .arg(text, pattern)));
        }
        Press(w, LATER_BUTTONS, std::size(LATER_BUTTONS), watch, boxes,
              c.linkDiesBeforeLaterCommands, "later");
    }

private slots:
    void init() {
        m_profile = std::make_unique<QTemporaryDir>();
        QVERIFY(m_profile->isValid());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_profile->path());
        QSettings(SETTINGS_REGISTRY_KEY, QCoreApplication::applicationName())
            .setValue(QString(SETTINGS_SECTION) + "/" + SETTINGS_ADDRESS_ENTRY, EARLIER_ADDRESS);
        QVERIFY(!theLink.IsOpen());
    }

    void faultMatrix_data() {
        QTest::addColumn<int>("row");
        for (std::size_t i = 0; i < Cases().size(); ++i)
            QTest::newRow(Cases()[i].tag) << static_cast<int>(i);
    }

    // Start-up, a few commands, a full status cycle, a few more commands, Quit.
    void faultMatrix() {
        QFETCH(int, row);
        const FaultCase& c = Cases()[static_cast<std::size_t>(row)];
        SimRobot robot(c.address, c.switches);
        QVERIFY(robot.Listening());

        plat::VirtualTimerClock clock;
        WaitWatch watch;
        plat::SocketApiScope scope(watch);
        MessageBoxWatcher boxes;
        CRobotApp app;
        CWinAppImpl::Start(app, {});

        WhenActive address(ADDRESS_TITLE, [&c](QWidget* w) {
            const QStringList bytes = QString(c.address).split('.');
            for (int i = 0; i < 4; ++i)
                w->findChild<QLineEdit*>(ControlObjectName(BYTE_IDS[i]))->setText(bytes[i]);
            PressKey(Qt::Key_Return);
        });
        bool panelDone = false;
        QString storedWhenOpen;
        WhenActive panel(PANEL_TITLE, [&](QWidget* w) {
            // Whatever a check finds, the run ends with Quit.
            [&] { UsePanel(w, c, clock, watch, boxes, storedWhenOpen); }();
            panelDone = !QTest::currentTestFailed();
            w->findChild<QAbstractButton*>(ControlObjectName(IDC_QUIT))->click();
        });
        // A run that does not end by itself fails here rather than at the test's time limit.
        QTimer stuck;
        stuck.setSingleShot(true);
        QObject::connect(&stuck, &QTimer::timeout, [&] {
            if (!address.ran)
                if (auto* d = qobject_cast<QDialog*>(ActiveModalWindow()))
                    d->reject();
        });
        stuck.start(SCRIPT_WAIT_MS);

        QVERIFY(!app.InitInstance());
        QVERIFY2(address.ran, "the address dialog never became active");
        const WaitWatch::Figures rest = watch.Take();
        QVERIFY(!theLink.IsOpen());
        const bool connected = c.check == Passes || (c.check == EitherWay && panel.ran);
        qInfo("the model check %s", connected ? "passed" : "failed");
        if (!connected) {
            QVERIFY2(!panel.ran, "the panel opened");
            Note("Open", rest);
            CheckRange("Open", rest.pausedMs, c.open);
            CheckLongestWait("Open", rest, c.longestWaitMs);
            CheckMostBytes("Open", rest, OPEN_MOST_BYTES);
            QCOMPARE(boxes.seen.size(), qsizetype(1));
            QCOMPARE(boxes.seen[0].text, Prompt(IDS_CONNECT_FAILED));
            QCOMPARE(Stored(), QString(EARLIER_ADDRESS));
        } else {
            QVERIFY2(panel.ran, "the panel never opened");
            if (QTest::currentTestFailed())
                return;
            QVERIFY2(panelDone, "the panel ended before Quit");
            // Quit itself waits for nothing and reads nothing.
            QCOMPARE(rest.pausedMs, 0ull);
            QCOMPARE(rest.bytesIn, 0ull);
            QCOMPARE(storedWhenOpen, QString(c.address));
            QCOMPARE(Stored(), QString(c.address));
        }

        // The robot heard every command that went out, in order, and nothing was lost.
        QStringList expected;
        if (connected) {
            for (const char* command : FIRST_COMMANDS)
                expected << command;
            if (!c.linkDiesBeforeLaterCommands)
                for (const char* command : LATER_COMMANDS)
                    expected << command;
        }
        QStringList heard;
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                heard.clear();
                for (const std::string& line : robot.Commands())
                    if (line.rfind(QUERY_PREFIX, 0) != 0)
                        heard << QString::fromStdString(line);
                return heard.size() >= expected.size();
            }(),
            SCRIPT_WAIT_MS);
        QCOMPARE(heard, expected);
        if (c.simNote)
            QVERIFY2(robot.Log().find(std::string(c.simNote) + "\n") != std::string::npos,
                     robot.Log().c_str());
        // The robot is still there to be stopped: nothing the panel did brought it down.
        QCOMPARE(robot.Stop(), 0);
    }
};

int main(int argc, char** argv) {
    return RunQtTestMain<FaultMatrixTest>(argc, argv);
}

#include "FaultMatrixTest.moc"
