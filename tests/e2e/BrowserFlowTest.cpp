// The action browser in the real program flow: postures and actions chosen with the keyboard
// on the control panel, the play commands seen in roxu-sim's log.
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListView>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include "ModalDriver.h"
#include "app/RobotApp.h"
#include "catalogue/Catalogue.h"
#include "link/RobotLink.h"
#include "platform/VirtualTimerClock.h"
#include "platform/qt/QtWinApp.h"
#include "platform/qt/QtWindow.h"
#include "res/ControlPanelIds.h"
#include "res/Resource.h"
#include "tests/support/SimRobot.h"

namespace {

constexpr const char* ADDRESS_TITLE = "Enter ROXU's IP Address";
constexpr const char* PANEL_TITLE = "ROXU VMB-7 Action Player";
constexpr const char* ROBOT = "127.0.8.1";

template <class W> W* Control(QWidget* w, int id) {
    return w->findChild<W*>(ControlObjectName(id));
}

// Runs the whole program flow against the robot; panelScript runs once the panel is up.
void RunProgram(const char* robot, const std::function<void(QWidget*)>& panelScript) {
    CRobotApp app;
    CWinAppImpl::Start(app, {});
    ModalScript address(ADDRESS_TITLE, [robot](QWidget* w) {
        const QStringList bytes = QString(robot).split('.');
        const int ids[] = {IDC_ADDRESS_BYTE1, IDC_ADDRESS_BYTE2, IDC_ADDRESS_BYTE3,
                           IDC_ADDRESS_BYTE4};
        for (int i = 0; i < 4; ++i)
            Control<QLineEdit>(w, ids[i])->setText(bytes[i]);
        PressKey(Qt::Key_Return);
    });
    ModalScript panel(PANEL_TITLE, panelScript);
    QVERIFY(!app.InitInstance());
    QVERIFY(address.ran && !address.stuck);
    QVERIFY(panel.ran && !panel.stuck);
}

std::vector<std::string> WithoutQueries(const std::vector<std::string>& commands) {
    std::vector<std::string> out;
    for (const std::string& c : commands)
        if (c.rfind("PRINT:%d:", 0) != 0)
            out.push_back(c);
    return out;
}

} // namespace

class BrowserFlowTest : public QObject {
    Q_OBJECT

private slots:
    void keyboardChoosesPostureAndPlaysActions() {
        QTemporaryDir profile;
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, profile.path());
        SimRobot robot(ROBOT);
        QVERIFY(robot.Listening());
        plat::VirtualTimerClock clock; // no status polls in between: only the user's commands
        QString postureAfter;
        int afterMove = -1, currentAfterMove = -2;
        RunProgram(ROBOT, [&](QWidget* w) {
            auto* box = Control<QComboBox>(w, IDC_START_POSTURE);
            auto* list = Control<QListView>(w, IDC_ACTION_LIST);
            // The list has the focus first; Tab goes to the start-posture box.
            QTRY_VERIFY(list->hasFocus());
            PressKey(Qt::Key_Tab);
            QTRY_VERIFY(box->hasFocus());
            for (int i = 0; i <= POSTURE_STANDB; ++i)
                PressKey(Qt::Key_Down);
            QCOMPARE(box->currentText(), QString("STANDB"));
            QCOMPARE(RowCount(list), 10);
            PressKey(Qt::Key_Tab);
            QTRY_VERIFY(list->hasFocus());
            // With nothing selected, Home makes the first item current and plays it; STANDB's
            // prefixed items end in STANDF, so the box moves on there and the list is refilled
            // with nothing current.
            PressKey(Qt::Key_Home);
            QTRY_VERIFY(!robot.Commands().empty());
            postureAfter = box->currentText();
            afterMove = RowCount(list);
            currentAfterMove = SelectedRow(list);
            w->findChild<QAbstractButton*>(ControlObjectName(IDC_QUIT))->click();
        });
        QCOMPARE(postureAfter, QString("STANDF"));
        QCOMPARE(afterMove, 7);
        QCOMPARE(currentAfterMove, -1);
        const std::vector<std::string> sent = WithoutQueries(robot.Commands());
        QCOMPARE(sent.size(), size_t(1));
        QCOMPARE(sent[0], std::string("PLAY ACTION L_CONTACT.M_FLEFT.S_PICKUP.standb"));
        QVERIFY(!theLink.IsOpen());
    }
};

int main(int argc, char** argv) {
    return RunQtTestMain<BrowserFlowTest>(argc, argv);
}

#include "BrowserFlowTest.moc"
