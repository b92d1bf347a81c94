// The panel's status fields as assistive technology reads them: the field's name, then its
// current text; the other controls keep the names they were given.
#include <QAccessible>
#include <QTest>
#include <QWidget>

#include "platform/Dialog.h"
#include "platform/qt/QtWindow.h"
#include "res/ControlPanelIds.h"

class StatusFieldNamesTest : public QObject {
    Q_OBJECT

private slots:
    void nameFollowsText_data() {
        QTest::addColumn<int>("id");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QStringList>("names");
        // One name per text written, in turn; an empty field is read by its name alone.
        QTest::newRow("ball seen, then not, then unknown")
            << IDC_PINK_BALL << QStringList{"PINK", "", "", "Pink?"}
            << QStringList{"Ball seen, PINK", "Ball seen", "Ball seen", "Ball seen, Pink?"};
        QTest::newRow("battery while busy and after")
            << IDC_STATUS_LINE
            << QStringList{"Power = 57% Performing", "Power = 57%", " Performing"}
            << QStringList{"Battery, Power = 57% Performing", "Battery, Power = 57%",
                           "Battery,  Performing"};
        QTest::newRow("distances, negative and repeated")
            << IDC_CLIFF_DISTANCE << QStringList{"-5 mm", "-5 mm", "1200 mm"}
            << QStringList{"Cliff distance, -5 mm", "Cliff distance, -5 mm",
                           "Cliff distance, 1200 mm"};
    }

    void nameFollowsText() {
        QFETCH(int, id);
        QFETCH(QStringList, texts);
        QFETCH(QStringList, names);
        CDialog panel(IDD_CONTROL_PANEL);
        QVERIFY(panel.Create(IDD_CONTROL_PANEL));
        QWidget* field = ControlOf(panel, id);
        QVERIFY(field);
        QAccessibleInterface* readable = QAccessible::queryAccessibleInterface(field);
        QVERIFY(readable);
        for (int i = 0; i < texts.size(); ++i) {
            panel.SetDlgItemText(id, texts[i].toUtf8().constData());
            QCOMPARE(readable->text(QAccessible::Name), names[i]);
            // What a sighted user sees is the text alone.
            QCOMPARE(QString::fromStdString(panel.GetDlgItemText(id)), texts[i]);
        }
        QVERIFY(!readable->text(QAccessible::Description).isEmpty());
    }

    void otherControlsKeepTheirNames() {
        // A control whose text does not change at run time keeps its name whatever is set in it.
        CDialog panel(IDD_CONTROL_PANEL);
        QVERIFY(panel.Create(IDD_CONTROL_PANEL));
        QWidget* quit = ControlOf(panel, IDC_QUIT);
        QVERIFY(quit);
        panel.SetDlgItemText(IDC_QUIT, "Quit now");
        QCOMPARE(QAccessible::queryAccessibleInterface(quit)->text(QAccessible::Name),
                 QString("Quit"));
    }
};

QTEST_MAIN(StatusFieldNamesTest)
#include "StatusFieldNamesTest.moc"
