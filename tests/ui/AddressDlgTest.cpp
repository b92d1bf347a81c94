// The address dialog with real keys: field rules, the first bad field, Enter, Tab and Escape.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "ModalDriver.h"
#include "UiTests.h"
#include "platform/DataExchange.h"
#include "platform/WinApp.h"
#include "platform/qt/QtWindow.h"
#include "res/Resource.h"
#include "ui/AddressDlg.h"

namespace {

// The four bytes all differ, so fields filled or read back in the wrong order would show.
constexpr IpAddress4 OFFERED = {{10, 0, 1, 100}};
// In the order of IpAddress4's bytes, which is also the order of the boxes from left to right; the
// texts and rectangles gathered in loops over this array rely on it.
constexpr int BYTE_IDS[] = {IDC_ADDRESS_BYTE1, IDC_ADDRESS_BYTE2, IDC_ADDRESS_BYTE3,
                            IDC_ADDRESS_BYTE4};

QLineEdit* Field(QWidget* window, int id) {
    return window->findChild<QLineEdit*>(ControlObjectName(id));
}

// Gives an empty name when nothing has the focus, so that a comparison fails and no null pointer
// is followed.
QString FocusName() {
    QWidget* f = QApplication::focusWidget();
    return f ? f->objectName() : QString();
}

QString AppName() {
    return QString::fromUtf8(AfxGetApp()->m_pszAppName);
}

} // namespace

// Each test offers an address in m_address, runs the dialog modally with a lambda in the user's
// place, and then looks at the result code and, after a connect, at m_address again. A refused
// entry leaves the dialog open, so the lambda itself must go on to mend the field or press Escape;
// otherwise nothing it does ends the dialog.
class AddressDlgTest : public QObject {
    Q_OBJECT

private slots:
    void opensWithTheOfferedAddressAndConnectFocused() {
        CAddressDlg dlg;
        dlg.m_address = OFFERED;
        QStringList shown;
        QString focus;
        bool connectIsDefault = false;
        QString caption;
        QList<QRect> boxes;
        QRect label, connect;
        const int result = RunModal(dlg, [&](QWidget* w) {
            for (int id : BYTE_IDS) {
                shown << Field(w, id)->text();
                boxes << Field(w, id)->geometry();
            }
            focus = FocusName();
            auto* button = w->findChild<QPushButton*>(ControlObjectName(IDC_CONNECT));
            connectIsDefault = button->isDefault();
            connect = button->geometry();
            // Searched for by type alone, so this takes the first label found in the window.
            label = w->findChild<QLabel*>()->geometry();
            caption = w->windowTitle();
            // For a look at the layout: ROXU_UI_SNAPSHOTS=folder keeps a picture.
            if (qEnvironmentVariableIsSet("ROXU_UI_SNAPSHOTS")) {
                w->grab().save(qEnvironmentVariable("ROXU_UI_SNAPSHOTS") + "/address.png");
            }
            // Everything has been read by now; Escape ends the modal run with IDCANCEL.
            PressKey(Qt::Key_Escape);
        });
        QCOMPARE(result, IDCANCEL);
        QCOMPARE(shown, QStringList({"10", "0", "1", "100"}));
        QCOMPARE(focus, ControlObjectName(IDC_CONNECT));
        QVERIFY(connectIsDefault);
        QCOMPARE(caption, QString("Enter ROXU's IP Address"));
        // Four boxes side by side, each where the one before ends; the label to their left,
        // Connect below them.
        for (int i = 1; i < 4; ++i) {
            // QRect's right() is left + width - 1, the last column inside the box. A box at 10
            // with width 30 has right() 39, so a neighbour that touches it starts at 40.
            QCOMPARE(boxes[i].left(), boxes[i - 1].right() + 1);
            QCOMPARE(boxes[i].top(), boxes[0].top());
        }
        QVERIFY(label.right() < boxes[0].left());
        QVERIFY(connect.top() > boxes[0].bottom());
    }

    // Qt Test runs fieldRules once for each row. The column names and types must match the QFETCH
    // lines there. In refused rows the value is only a filler: the test returns or fails before
    // reading it.
    void fieldRules_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<int>("value");
        QTest::newRow("7 between blanks and tabs") << " \t7 \t" << true << 7;
        QTest::newRow("007") << "007" << true << 7;
        QTest::newRow("0") << "0" << true << 0;
        QTest::newRow("255") << "255" << true << 255;
        QTest::newRow("+8") << "+8" << true << 8;
        QTest::newRow("256") << "256" << false << 0;
        QTest::newRow("-1") << "-1" << false << 0;
        QTest::newRow("1.5") << "1.5" << false << 0;
        QTest::newRow("12a") << "12a" << false << 0;
        QTest::newRow("empty") << "" << false << 0;
        QTest::newRow("blanks only") << "  " << false << 0;
        QTest::newRow("a plus sign alone") << "+" << false << 0;
        QTest::newRow("two numbers") << "1 2" << false << 0;
        QTest::newRow("twelve digits") << "123456789012" << false << 0;
        // This is 2^32 + 7: cut down to 32 bits it would become 7 and pass as a valid byte, so the
        // range has to be judged on the whole number.
        QTest::newRow("twelve digits that wrap to 7") << "4294967303" << false << 0;
    }

    // The rules are checked in the second box, so that a refusal also shows that the first
    // was taken and the later ones were not looked at.
    void fieldRules() {
        // The other three boxes keep their offered, valid bytes, so the text in the second box
        // alone decides whether Enter connects or is refused.
        QFETCH(QString, text);
        QFETCH(bool, accepted);
        QFETCH(int, value);
        CAddressDlg dlg;
        dlg.m_address = OFFERED;
        MessageBoxWatcher boxes;
        bool refocused = false;
        QString selected;
        bool stillOpen = false;
        const int result = RunModal(dlg, [&](QWidget* w) {
            Field(w, IDC_ADDRESS_BYTE2)->setText(text);
            PressKey(Qt::Key_Return);
            // Return has already been accepted here, so there is no refusal to look at and no
            // further key to press.
            if (accepted)
                return;
            stillOpen = w->isVisible();
            refocused = WaitForFocusOn(w, IDC_ADDRESS_BYTE2);
            // Compared with the typed text below: the whole entry must be selected, so that typing
            // replaces it. In the empty row both are empty.
            selected = Field(w, IDC_ADDRESS_BYTE2)->selectedText();
            // Escape after a refusal cancels, whatever the fields hold.
            PressKey(Qt::Key_Escape);
        });
        if (accepted) {
            QCOMPARE(result, IDC_CONNECT);
            QVERIFY(boxes.seen.isEmpty());
            // The second box is bytes[1]; the first byte still has its offered 10.
            QCOMPARE(int(dlg.m_address.bytes[1]), value);
            QCOMPARE(int(dlg.m_address.bytes[0]), 10);
            return;
        }
        QCOMPARE(result, IDCANCEL);
        // Just one message for one Enter, with the application's name as its title.
        QCOMPARE(boxes.seen.size(), 1);
        QCOMPARE(boxes.seen[0].text, QString(BYTE_FIELD_PROMPT));
        QCOMPARE(boxes.seen[0].title, AppName());
        QCOMPARE(boxes.seen[0].icon, QMessageBox::Warning);
        QVERIFY(stillOpen);
        QVERIFY(refocused);
        QCOMPARE(selected, text);
    }

    // The second and fourth fields are both bad. The first Enter reports only "x" and moves the
    // focus there; once that is mended, the second Enter gets as far as 999 and reports it. That
    // makes two messages before the third Enter connects with 192.168.0.7.
    void onlyTheFirstBadFieldIsReportedAndNothingTypedIsLost() {
        CAddressDlg dlg;
        dlg.m_address = OFFERED;
        MessageBoxWatcher boxes;
        bool secondFirst = false, fourthNext = false;
        QStringList afterFirst;
        const int result = RunModal(dlg, [&](QWidget* w) {
            Field(w, IDC_ADDRESS_BYTE1)->setText("192");
            Field(w, IDC_ADDRESS_BYTE2)->setText("x");
            Field(w, IDC_ADDRESS_BYTE3)->setText("0");
            Field(w, IDC_ADDRESS_BYTE4)->setText("999");
            PressKey(Qt::Key_Return);
            // The typing below goes to whatever widget has the focus, so the refused box must have
            // it first.
            secondFirst = WaitForFocusOn(w, IDC_ADDRESS_BYTE2);
            for (int id : BYTE_IDS)
                afterFirst << Field(w, id)->text();
            // Mended by typing over the selection; Enter comes from inside the box.
            QTest::keyClicks(QApplication::focusWidget(), "168");
            PressKey(Qt::Key_Return);
            fourthNext = WaitForFocusOn(w, IDC_ADDRESS_BYTE4);
            // Replaces the selected 999. Were the selection missing, the 7 would join the old
            // digits and the box would be refused again.
            QTest::keyClicks(QApplication::focusWidget(), "7");
            PressKey(Qt::Key_Return);
        });
        QVERIFY(secondFirst);
        QCOMPARE(afterFirst, QStringList({"192", "x", "0", "999"}));
        QVERIFY(fourthNext);
        QCOMPARE(boxes.seen.size(), 2);
        QCOMPARE(result, IDC_CONNECT);
        const IpAddress4& a = dlg.m_address;
        QCOMPARE(QList<int>({a.bytes[0], a.bytes[1], a.bytes[2], a.bytes[3]}),
                 QList<int>({192, 168, 0, 7}));
    }

    void tabOrderAndEnterFromEveryControl_data() {
        // The number of Tab presses from the opening focus, which is on Connect. Five controls
        // form the ring, so 5 comes back to Connect; -1 means one step backwards.
        QTest::addColumn<int>("tabs");
        QTest::addColumn<int>("expectedId");
        QTest::newRow("Connect") << 0 << IDC_CONNECT;
        QTest::newRow("first box") << 1 << IDC_ADDRESS_BYTE1;
        QTest::newRow("second box") << 2 << IDC_ADDRESS_BYTE2;
        QTest::newRow("third box") << 3 << IDC_ADDRESS_BYTE3;
        QTest::newRow("fourth box") << 4 << IDC_ADDRESS_BYTE4;
        QTest::newRow("round to Connect") << 5 << IDC_CONNECT;
        QTest::newRow("back from Connect to the fourth box") << -1 << IDC_ADDRESS_BYTE4;
    }

    void tabOrderAndEnterFromEveryControl() {
        QFETCH(int, tabs);
        QFETCH(int, expectedId);
        CAddressDlg dlg;
        dlg.m_address = OFFERED;
        MessageBoxWatcher boxes;
        QString focus;
        const int result = RunModal(dlg, [&](QWidget*) {
            // Does not run for -1; that row uses the single Backtab below.
            for (int i = 0; i < tabs; ++i)
                PressKey(Qt::Key_Tab);
            if (tabs < 0)
                PressKey(Qt::Key_Backtab, Qt::ShiftModifier);
            focus = FocusName();
            // Enter connects wherever the focus is, and merely passing through the boxes leaves
            // the offered address as it was.
            PressKey(Qt::Key_Return);
        });
        QCOMPARE(focus, ControlObjectName(expectedId));
        QCOMPARE(result, IDC_CONNECT);
        QVERIFY(boxes.seen.isEmpty());
        const IpAddress4& a = dlg.m_address;
        QCOMPARE(QList<int>({a.bytes[0], a.bytes[1], a.bytes[2], a.bytes[3]}),
                 QList<int>({10, 0, 1, 100}));
    }

    void spaceOnConnectConnects() {
        CAddressDlg dlg;
        dlg.m_address = OFFERED;
        // Space presses the button that has the focus, so this works only because the dialog opens
        // with the focus on Connect.
        QCOMPARE(RunModal(dlg, [](QWidget*) { PressKey(Qt::Key_Space); }), IDC_CONNECT);
    }

    // Without a template both ways of opening must fail: DoModal returns -1, which is no button's
    // id, and Create returns false and leaves no window behind.
    void aDialogWithoutItsTemplateNeitherRunsNorOpens() {
        constexpr unsigned NO_SUCH_TEMPLATE = 9999;
        CDialog dlg(NO_SUCH_TEMPLATE);
        QCOMPARE(dlg.DoModal(), -1);
        QVERIFY(!dlg.Create(NO_SUCH_TEMPLATE));
        QVERIFY(!dlg.IsWindow());
    }

    void closingTheWindowCancels() {
        CAddressDlg dlg;
        dlg.m_address = OFFERED;
        MessageBoxWatcher boxes;
        const int result = RunModal(dlg, [](QWidget* w) {
            // An entry that Enter would refuse. As no message appears, closing the window is shown
            // to cancel without checking the fields.
            Field(w, IDC_ADDRESS_BYTE1)->setText("bad");
            w->close();
        });
        QCOMPARE(result, IDCANCEL);
        QVERIFY(boxes.seen.isEmpty());
    }
};

int RunAddressDlgTests(int argc, char** argv) {
    AddressDlgTest test;
    // Gives 0 when every test passed and another value otherwise, which the caller can use to tell
    // whether this set failed.
    return QTest::qExec(&test, argc, argv);
}

#include "AddressDlgTest.moc"
