// A remembered address that is damaged, of another kind or out of reach: the default is
// offered, and nothing in the profile changes until a connection succeeds and stores anew.
#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLineEdit>
#include <QMap>
#include <QSettings>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <memory>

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
// This test's robots: a model 7 on the first address, nobody on the second.
constexpr const char* ROBOT_ADDRESS = "127.0.6.1";
constexpr const char* NOBODY_ADDRESS = "127.0.6.2";
const QStringList DEFAULT_SHOWN = {"10", "0", "1", "100"};
constexpr int BYTE_IDS[] = {IDC_ADDRESS_BYTE1, IDC_ADDRESS_BYTE2, IDC_ADDRESS_BYTE3,
                            IDC_ADDRESS_BYTE4};
constexpr int LONG_VALUE_LENGTH = 100000;

// The bytes of a literal without its closing NUL, NULs inside included.
template <std::size_t N> QByteArray Bytes(const char (&text)[N]) {
    return QByteArray(text, N - 1);
}

// Where the program keeps its settings inside the profile folder.
QString OrganisationDir(const QString& profile) {
    return profile + "/" + SETTINGS_REGISTRY_KEY;
}
QString SettingsFile(const QString& profile) {
    return OrganisationDir(profile) + "/" + QCoreApplication::applicationName() + ".conf";
}
QString EntryKey() {
    return QString(SETTINGS_SECTION) + "/" + SETTINGS_ADDRESS_ENTRY;
}

void WriteRaw(const QString& profile, const QByteArray& content) {
    QDir().mkpath(OrganisationDir(profile));
    QFile f(SettingsFile(profile));
    if (f.open(QIODevice::WriteOnly))
        f.write(content);
}

// Stored through QSettings itself, as another program of the user's might have done.
void Store(const QString& profile, const QVariant& value) {
    QDir().mkpath(OrganisationDir(profile));
    QSettings settings(SettingsFile(profile), QSettings::IniFormat);
    settings.setValue(EntryKey(), value);
}

struct Attack {
    const char* name;
    std::function<void(const QString& profile)> prepare;
    // False where nothing can be stored at all: the run goes on without a word.
    bool storable;
    // What the address dialog offers.
    QStringList shown = DEFAULT_SHOWN;
};

const Attack ATTACKS[] = {
    {"empty", [](const QString& p) { Store(p, QString()); }, true},
    {"100000 characters",
     [](const QString& p) { Store(p, QString(LONG_VALUE_LENGTH, QChar('9'))); }, true},
    {"bytes, not text", [](const QString& p) { Store(p, QByteArray("10.0.1.7")); }, true},
    {"an integer", [](const QString& p) { Store(p, 167772516); }, true},
    {"a list",
     [](const QString& p) {
         Store(p, QStringList({"10", "0", "1", "7"}));
     },
     true},
    {"raw high bytes",
     [](const QString& p) { WriteRaw(p, "[Settings]\nIPADDR=\x80\x81\xfe\xff\x01\n"); }, true},
    {"NUL before an address",
     [](const QString& p) {
         WriteRaw(p, Bytes("[Settings]\nIPADDR=\x00"
                           "10.0.1.7\n"));
     },
     true},
    // Edited by hand: QSettings reads an unquoted comma as a list, but the text is the line.
    {"a comma after the address",
     [](const QString& p) { WriteRaw(p, "[Settings]\nIPADDR=10.0.1.7, more\n"); },
     true,
     {"10", "0", "1", "7"}},
    {"broken section header",
     [](const QString& p) { WriteRaw(p, "[Settings\nIPADDR=192.168.0.7\n"); }, true},
    {"garbled variant",
     [](const QString& p) {
         WriteRaw(p, Bytes("[Settings]\nIPADDR=@Variant(\x00\x00\x00\x7f\x00\x00)\n"));
     },
     true},
    // Permissions do not stop root, so the file is made unreadable by being a folder.
    {"a folder in place of the file", [](const QString& p) { QDir().mkpath(SettingsFile(p)); },
     false},
    {"a file in place of the organisation folder",
     [](const QString& p) {
         QFile f(OrganisationDir(p));
         if (f.open(QIODevice::WriteOnly))
             f.write("192.168.0.7\n");
     },
     false},
};

// Every file and folder of the profile with its contents, to tell whether anything changed.
QMap<QString, QByteArray> Snapshot(const QString& profile) {
    QMap<QString, QByteArray> entries;
    QDirIterator it(profile, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QByteArray content = "<folder>";
        if (!it.fileInfo().isDir()) {
            QFile f(path);
            content = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
        }
        entries.insert(QDir(profile).relativeFilePath(path), content);
    }
    return entries;
}

} // namespace

class StoredSettingsTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<SimRobot> m_robot;

    // One run of the start-up flow as the toolkit makes it; inDialog drives the address
    // dialog. A control panel that opens is quit at once, after inPanel has looked at the
    // profile. Returns whether a message box was shown.
    bool RunFlow(const std::function<void(QWidget*)>& inDialog,
                 const std::function<void()>& inPanel = {}) {
        CRobotApp app;
        CWinAppImpl::Start(app, {});
        MessageBoxWatcher boxes;
        ModalScript script(ADDRESS_TITLE, inDialog);
        ModalScript panel(PANEL_TITLE, [&](QWidget* w) {
            if (inPanel)
                inPanel();
            w->findChild<QAbstractButton*>(ControlObjectName(IDC_QUIT))->click();
        });
        const bool result = app.InitInstance();
        [&] {
            QVERIFY(!result);
            QVERIFY2(script.ran, "the address dialog never became active");
            QVERIFY(!script.stuck);
            QCOMPARE(panel.ran, bool(inPanel));
            QVERIFY(!panel.stuck);
            QVERIFY(!theLink.IsOpen());
        }();
        return !boxes.seen.isEmpty();
    }

    static std::function<void(QWidget*)> ConnectTo(const char* address) {
        return [address](QWidget* w) {
            const QStringList bytes = QString(address).split('.');
            for (int i = 0; i < 4; ++i) {
                w->findChild<QLineEdit*>(ControlObjectName(BYTE_IDS[i]))->setText(bytes[i]);
            }
            PressKey(Qt::Key_Return);
        };
    }

private slots:
    void initTestCase() {
        m_robot = std::make_unique<SimRobot>(ROBOT_ADDRESS);
        QVERIFY(m_robot->Listening());
    }

    void cleanupTestCase() { m_robot.reset(); }

    void attack_data() {
        QTest::addColumn<int>("row");
        for (int i = 0; i < int(std::size(ATTACKS)); ++i)
            QTest::newRow(ATTACKS[i].name) << i;
    }

    void attack() {
        QFETCH(int, row);
        const Attack& attack = ATTACKS[row];
        QTemporaryDir profile;
        QVERIFY(profile.isValid());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, profile.path());
        attack.prepare(profile.path());
        const QMap<QString, QByteArray> before = Snapshot(profile.path());

        // Given up at once: the default is offered, quietly, and nothing is touched.
        QStringList shown;
        const bool boxOnEscape = RunFlow([&](QWidget* w) {
            for (int id : BYTE_IDS)
                shown << w->findChild<QLineEdit*>(ControlObjectName(id))->text();
            PressKey(Qt::Key_Escape);
        });
        QCOMPARE(shown, attack.shown);
        QVERIFY(!boxOnEscape);
        QCOMPARE(Snapshot(profile.path()), before);

        // A failed connection keeps the old state too, whatever it was.
        QVERIFY(RunFlow(ConnectTo(NOBODY_ADDRESS)));
        QCOMPARE(Snapshot(profile.path()), before);

        // A successful one stores the new address before the panel opens, as a plain string
        // that reads back; where nothing can be stored, the panel opens all the same.
        const int checksBefore = m_robot->CountCommands("PRINT:%d:RoxuType");
        const std::size_t commandsBefore = m_robot->Commands().size();
        QMap<QString, QByteArray> whenPanelOpened;
        QVERIFY(!RunFlow(ConnectTo(ROBOT_ADDRESS),
                         [&] { whenPanelOpened = Snapshot(profile.path()); }));
        QVERIFY(m_robot->WaitForCommands(commandsBefore + 1));
        QCOMPARE(m_robot->CountCommands("PRINT:%d:RoxuType"), checksBefore + 1);
        if (attack.storable) {
            const QString file =
                QDir(profile.path()).relativeFilePath(SettingsFile(profile.path()));
            QVERIFY2(whenPanelOpened.value(file).contains(QByteArray("\nIPADDR=") + ROBOT_ADDRESS +
                                                          "\n"),
                     whenPanelOpened.value(file).constData());
            CRobotApp reader;
            CWinAppImpl::Start(reader, {});
            reader.SetRegistryKey(SETTINGS_REGISTRY_KEY);
            QCOMPARE(reader.GetProfileString(SETTINGS_SECTION, SETTINGS_ADDRESS_ENTRY, ""),
                     std::string(ROBOT_ADDRESS));
        } else {
            QCOMPARE(whenPanelOpened, before);
            QCOMPARE(Snapshot(profile.path()), before);
        }
    }
};

int main(int argc, char** argv) {
    return RunQtTestMain<StoredSettingsTest>(argc, argv);
}

#include "StoredSettingsTest.moc"
