// The start-up flow end to end: remembered address, switch, dialog, notice, link and message.
#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "ModalDriver.h"
#include "app/RobotApp.h"
#include "link/RobotLink.h"
#include "platform/DialogTemplate.h"
#include "platform/qt/QtWinApp.h"
#include "platform/qt/QtWindow.h"
#include "res/ControlPanelIds.h"
#include "res/Resource.h"
#include "tests/support/LoopbackRobot.h"
#include "tests/support/SimRobot.h"

namespace {

// Both titles serve twice: a ModalScript finds its window by them, and WindowLog writes them into
// its events.
constexpr const char* ADDRESS_TITLE = "Enter ROXU's IP Address";
// The notice is logged under this text because it has no window title, so NameOf falls through to
// its first label.
constexpr const char* NOTICE_TEXT = "Searching for ROXU...";
constexpr const char* PANEL_TITLE = "ROXU VMB-7 Action Player";
// The test's own robots: 127.0.3.1 to 127.0.3.60.
constexpr const char* NOBODY_THERE = "127.0.3.1";
constexpr const char* MODEL_3_ROBOT = "127.0.3.2";
constexpr const char* MODEL_7_ROBOT = "127.0.3.3";
constexpr const char* SILENT_ROBOT = "127.0.3.4";
constexpr const char* SLOW_ROBOT = "127.0.3.5";
// Shares its first three numbers with every robot address above. ConnectTo relies on that, since
// it retypes only the last one.
constexpr const char* EARLIER_ADDRESS = "127.0.3.60";
constexpr int BYTE_IDS[] = {IDC_ADDRESS_BYTE1, IDC_ADDRESS_BYTE2, IDC_ADDRESS_BYTE3,
                            IDC_ADDRESS_BYTE4};

// Every top-level window shown or hidden, in order: "show:<what>" and "hide:<what>", where
// a message box is "box:<text>" and a window without a title is named by its first label.
class WindowLog : public QObject {
public:
    // Installed on the application object, the filter sees the events of every widget, so no
    // window has to be known in advance. Construct the log before the flow starts, or the first
    // "show:" is lost.
    WindowLog() { qApp->installEventFilter(this); }
    ~WindowLog() override { qApp->removeEventFilter(this); }
    QStringList events;

protected:
    // Watches only: returning false lets each event go on to its window.
    bool eventFilter(QObject* o, QEvent* e) override {
        auto* w = qobject_cast<QWidget*>(o);
        // Child widgets get Show and Hide events too; isWindow() keeps buttons and labels out of
        // the log.
        if (w && w->isWindow() && (e->type() == QEvent::Show || e->type() == QEvent::Hide)) {
            events << (e->type() == QEvent::Show ? "show:" : "hide:") + NameOf(w);
        }
        return false;
    }

private:
    static QString NameOf(QWidget* w) {
        // Tested before the title, because a message box has a title as well and would otherwise
        // be logged by that instead of its text.
        if (auto* box = qobject_cast<QMessageBox*>(w))
            return "box:" + box->text();
        if (!w->windowTitle().isEmpty())
            return w->windowTitle();
        auto* label = w->findChild<QLabel*>();
        return label ? label->text() : QString("?");
    }
};

// Quits the control panel as soon as it is up, keeping what the settings held at that moment.
struct QuitPanel {
    // The script's callback keeps a pointer to this object, so a QuitPanel must stay where it was
    // built. Create it before the flow starts, because the panel runs inside InitInstance. The
    // settings are read before the click, while the panel is still open.
    explicit QuitPanel(std::function<QByteArray()> stored)
        : script(PANEL_TITLE, [this, stored](QWidget* w) {
              storedWhenOpen = stored();
              w->findChild<QAbstractButton*>(ControlObjectName(IDC_QUIT))->click();
          }) {}
    bool ran() const { return script.ran && !script.stuck; }
    QByteArray storedWhenOpen;
    ModalScript script;
};

QString Prompt(unsigned id) {
    return QString::fromUtf8(FindStringResource(id));
}

} // namespace

// Each test seeds a private settings file, puts its watchers in place, runs the whole flow through
// RunFlow and then compares the window events, the settings file and the state of theLink.
// InitInstance blocks while its dialogs are open, so whatever has to act on a dialog or watch it
// must exist before the call. The tests share the one global theLink and must leave it closed.
class StartupFlowTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_profile;

    // Where QSettings keeps its file under the path set in init(): the organization is the folder
    // and the application name is the file.
    QString SettingsFile() const {
        return m_profile->path() + "/" + SETTINGS_REGISTRY_KEY + "/" +
               QCoreApplication::applicationName() + ".conf";
    }
    // Writes the file by hand rather than through QSettings, so that a test can store lines
    // QSettings itself would not produce. The folder is made first because QFile does not create
    // one, and any earlier content is replaced. A failed QVERIFY here leaves only this helper, not
    // the test that called it.
    void Remember(const QByteArray& line) {
        QDir().mkpath(m_profile->path() + "/" + SETTINGS_REGISTRY_KEY);
        QFile f(SettingsFile());
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("[Settings]\n" + line + "\n");
    }
    // A missing file reads as empty, so comparing before with after also shows that no file with
    // content was created.
    QByteArray StoredFile() const {
        QFile f(SettingsFile());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // The flow as the toolkit runs it: a fresh application object with this command line.
    bool RunFlow(const std::string& arguments,
                 const std::function<void(QWidget*)>& inAddressDialog) {
        CRobotApp app;
        // No arguments means an empty list, not a list holding one empty string.
        CWinAppImpl::Start(app, arguments.empty() ? std::vector<std::string>{}
                                                  : std::vector<std::string>{arguments});
        ModalScript script(ADDRESS_TITLE, inAddressDialog);
        // The tests that check this result expect false even after a good connection and Quit, so
        // it does not tell success from failure. The events and the stored address do.
        const bool result = app.InitInstance();
        // QVERIFY expands to a bare return, which a function returning bool cannot contain. Inside
        // the lambda it records the failure, and RunFlow still returns its result.
        [&] {
            QVERIFY2(script.ran, "the address dialog never became active");
            QVERIFY(!script.stuck);
        }();
        return result;
    }

private slots:
    // Runs before every data row, so no row sees the settings of another. Replacing m_profile
    // deletes the previous folder.
    void init() {
        m_profile = std::make_unique<QTemporaryDir>();
        QVERIFY(m_profile->isValid());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_profile->path());
        QVERIFY(!theLink.IsOpen());
    }

    void offeredAddress_data() {
        QTest::addColumn<QByteArray>("storedLine");
        QTest::addColumn<QStringList>("shown");
        const QStringList fallback = {"10", "0", "1", "100"};
        QTest::newRow("nothing stored") << QByteArray() << fallback;
        QTest::newRow("192.168.0.7")
            << QByteArray("IPADDR=192.168.0.7") << QStringList{"192", "168", "0", "7"};
        // Each number is cut to its low byte: 300 - 256 = 44. The address is not refused.
        QTest::newRow("300.1.2.3")
            << QByteArray("IPADDR=300.1.2.3") << QStringList{"44", "1", "2", "3"};
        QTest::newRow("three numbers") << QByteArray("IPADDR=1.2.3") << fallback;
        QTest::newRow("empty") << QByteArray("IPADDR=") << fallback;
        QTest::newRow("letters") << QByteArray("IPADDR=robot") << fallback;
        QTest::newRow("very long") << "IPADDR=" + QByteArray(200000, '9') << fallback;
        // QSettings decodes this form to a byte array, not a string, so the fallback is offered
        // although the bytes spell a good address.
        QTest::newRow("not text") << QByteArray("IPADDR=@ByteArray(10.0.1.7)") << fallback;
        // An unquoted comma makes QSettings return a list of two strings instead of one text.
        QTest::newRow("a list") << QByteArray("IPADDR=10, 0") << fallback;
    }

    // Escape at once: nothing else shows, nothing is tried and nothing is written.
    void offeredAddress() {
        QFETCH(QByteArray, storedLine);
        QFETCH(QStringList, shown);
        // With "nothing stored" there is no file at all, while the "empty" row has a file whose
        // key has no value.
        if (!storedLine.isEmpty())
            Remember(storedLine);
        const QByteArray before = StoredFile();
        WindowLog log;
        MessageBoxWatcher boxes;
        QStringList fields;
        // The boxes are read inside the callback, while the dialog is open, and Escape comes last
        // because it closes the dialog.
        const bool result = RunFlow("", [&](QWidget* w) {
            for (int id : BYTE_IDS)
                fields << w->findChild<QLineEdit*>(ControlObjectName(id))->text();
            PressKey(Qt::Key_Escape);
        });
        QVERIFY(!result);
        QCOMPARE(fields, shown);
        QCOMPARE(log.events,
                 QStringList({"show:" + QString(ADDRESS_TITLE), "hide:" + QString(ADDRESS_TITLE)}));
        QVERIFY(boxes.seen.isEmpty());
        QCOMPARE(StoredFile(), before);
        QVERIFY(!theLink.IsOpen());
    }

    // Connects to robotAddress by changing the last box; the dialog offers EARLIER_ADDRESS.
    bool ConnectTo(const QString& robotAddress) {
        return RunFlow("", [robotAddress](QWidget* w) {
            w->findChild<QLineEdit*>(ControlObjectName(IDC_ADDRESS_BYTE4))
                ->setText(robotAddress.section('.', 3));
            PressKey(Qt::Key_Return);
        });
    }

    void failedConnection_data() {
        QTest::addColumn<QString>("robotAddress");
        QTest::addColumn<QStringList>("simSwitches");
        QTest::addColumn<bool>("simRuns");
        QTest::newRow("nobody there") << NOBODY_THERE << QStringList() << false;
        QTest::newRow("a model 3") << MODEL_3_ROBOT << QStringList({"--model", "3"}) << true;
        // Five unanswered model checks: about 19 s.
        QTest::newRow("silent") << SILENT_ROBOT << QStringList({"--silent"}) << true;
    }

    void failedConnection() {
        QFETCH(QString, robotAddress);
        QFETCH(QStringList, simSwitches);
        QFETCH(bool, simRuns);
        std::unique_ptr<SimRobot> robot;
        if (simRuns) {
            std::vector<std::string> switches;
            for (const QString& sw : simSwitches)
                switches.push_back(sw.toStdString());
            robot = std::make_unique<SimRobot>(robotAddress.toStdString(), switches);
            // Without this check a simulator that failed to start would look like "nobody there",
            // and the row would pass for the wrong reason.
            QVERIFY(robot->Listening());
        }
        Remember(QByteArray("IPADDR=") + EARLIER_ADDRESS);
        const QByteArray before = StoredFile();
        WindowLog log;
        MessageBoxWatcher boxes;
        QVERIFY(!ConnectTo(robotAddress));
        const QString box = "box:" + Prompt(IDS_CONNECT_FAILED);
        // The order matters: the notice must be gone before the warning appears.
        QCOMPARE(log.events,
                 QStringList({"show:" + QString(ADDRESS_TITLE), "hide:" + QString(ADDRESS_TITLE),
                              "show:" + QString(NOTICE_TEXT), "hide:" + QString(NOTICE_TEXT),
                              "show:" + box, "hide:" + box}));
        QCOMPARE(boxes.seen.size(), 1);
        QCOMPARE(boxes.seen[0].title, QCoreApplication::applicationName());
        QCOMPARE(boxes.seen[0].icon, QMessageBox::Warning);
        // An address that failed must not replace the remembered one.
        QCOMPARE(StoredFile(), before);
        QVERIFY(!theLink.IsOpen());
    }

    // roxu-sim that lets the first two model checks go unanswered: the third one passes.
    void lateAnswerStillConnects() {
        SimRobot robot(SLOW_ROBOT, {"--answer-from", "3"});
        QVERIFY(robot.Listening());
        Remember(QByteArray("IPADDR=") + EARLIER_ADDRESS);
        MessageBoxWatcher boxes;
        QuitPanel quit([this] { return StoredFile(); });
        QVERIFY(!ConnectTo(SLOW_ROBOT));
        QVERIFY(quit.ran());
        QVERIFY(boxes.seen.isEmpty());
        QVERIFY2(StoredFile().contains(QByteArray("IPADDR=") + SLOW_ROBOT + "\n"),
                 StoredFile().constData());
        QVERIFY(!theLink.IsOpen());
        // Two questions left unanswered plus the one that was answered.
        QCOMPARE(robot.CountCommands("PRINT:%d:RoxuType"), 3);
    }

    void model7IsRememberedBeforeTheLinkCloses() {
        Remember(QByteArray("IPADDR=") + EARLIER_ADDRESS);
        QByteArray storedAtHangUp;
        // The callback reads the settings file when the robot sees the connection close, which
        // shows whether the address was already on disk by then. storedAtHangUp is declared first
        // so that it outlives the robot that writes to it.
        LoopbackRobot robot(MODEL_7_ROBOT, SUPPORTED_MODEL, [&] { storedAtHangUp = StoredFile(); });
        QVERIFY(robot.Listening());
        WindowLog log;
        MessageBoxWatcher boxes;
        QuitPanel quit([this] { return StoredFile(); });
        QVERIFY(!ConnectTo(MODEL_7_ROBOT));
        QVERIFY(quit.ran());
        QVERIFY(boxes.seen.isEmpty());
        QCOMPARE(log.events,
                 QStringList({"show:" + QString(ADDRESS_TITLE), "hide:" + QString(ADDRESS_TITLE),
                              "show:" + QString(NOTICE_TEXT), "hide:" + QString(NOTICE_TEXT),
                              "show:" + QString(PANEL_TITLE), "hide:" + QString(PANEL_TITLE)}));
        // Written before the panel opened; and Quit sent nothing to the robot.
        QVERIFY2(quit.storedWhenOpen.contains(QByteArray("IPADDR=") + MODEL_7_ROBOT + "\n"),
                 quit.storedWhenOpen.constData());
        QVERIFY(!theLink.IsOpen());
        // The robot notices the closed connection a little after the flow returns, so this waits.
        // Only then is storedAtHangUp worth reading.
        QTRY_VERIFY(robot.HungUp());
        QVERIFY2(storedAtHangUp.contains(QByteArray("IPADDR=") + MODEL_7_ROBOT + "\n"),
                 storedAtHangUp.constData());
        const std::vector<std::string> commands = robot.Commands();
        QVERIFY(!commands.empty());
        QCOMPARE(commands.front(), std::string("PRINT:%d:RoxuType"));
        // Queries are allowed, since the panel may poll while it is open; any command that is not
        // a query fails the test.
        for (const std::string& c : commands)
            QVERIFY2(c.rfind("PRINT:%d:", 0) == 0, c.c_str());
    }

    // The rows pin the rule down: "-french" counts anywhere in the command line, even inside a
    // longer word, but only in lower case and with the dash.
    void frenchSwitch_data() {
        QTest::addColumn<QString>("arguments");
        QTest::addColumn<bool>("french");
        QTest::newRow("-french") << "-french" << true;
        QTest::newRow("x-frenchy") << "x-frenchy" << true;
        QTest::newRow("among others") << "one -french two" << true;
        QTest::newRow("-FRENCH") << "-FRENCH" << false;
        QTest::newRow("/french") << "/french" << false;
        QTest::newRow("none") << "" << false;
    }

    void frenchSwitch() {
        QFETCH(QString, arguments);
        QFETCH(bool, french);
        WindowLog log;
        MessageBoxWatcher boxes;
        RunFlow(arguments.toStdString(), [](QWidget*) { PressKey(Qt::Key_Escape); });
        QStringList expected;
        const QString box = "box:" + QString(FRENCH_MESSAGE);
        if (french)
            expected << "show:" + box << "hide:" + box;
        // The address dialog follows in both cases; the French message comes before it and is
        // closed first.
        expected << "show:" + QString(ADDRESS_TITLE) << "hide:" + QString(ADDRESS_TITLE);
        QCOMPARE(log.events, expected);
        // Only looked at when a box is expected, since seen[0] does not exist otherwise.
        if (french)
            QCOMPARE(boxes.seen[0].title, QCoreApplication::applicationName());
    }
};

int main(int argc, char** argv) {
    return RunQtTestMain<StartupFlowTest>(argc, argv);
}

#include "StartupFlowTest.moc"
