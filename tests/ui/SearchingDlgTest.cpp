// The searching notice: on the screen and completely painted when Show returns.
#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QScreen>
#include <QTest>

#include "UiTests.h"
#include "platform/qt/QtWindow.h"
#include "ui/SearchingDlg.h"

class SearchingDlgTest : public QObject {
    Q_OBJECT

private slots:
    void showReturnsWithTheNoticePainted() {
        CSearchingDlg notice;
        notice.Show();
        // Nothing is processed from here on, as while the link is being opened: what the
        // screen holds now is all the user will see.
        QWidget* w = WidgetOf(notice);
        QVERIFY(w);
        QVERIFY(w->isVisible());
        QVERIFY(w->windowFlags() & Qt::FramelessWindowHint);
        auto* label = w->findChild<QLabel*>();
        QVERIFY(label);
        QCOMPARE(label->text(), QString("Searching for ROXU..."));
        QVERIFY(label->fontMetrics().horizontalAdvance(label->text()) <= label->width());

        const QImage onScreen =
            w->screen()->grabWindow(w->winId()).toImage().convertToFormat(QImage::Format_RGB32);
        const QImage expected = w->grab().toImage().convertToFormat(QImage::Format_RGB32);
        QCOMPARE(onScreen.size(), expected.size());
        QVERIFY(onScreen == expected);
        // And the text is there, not just a background.
        const QImage textArea = onScreen.copy(label->geometry());
        QVERIFY(textArea.pixelColor(0, 0) != QColor(Qt::black));
        bool inked = false;
        for (int y = 0; y < textArea.height() && !inked; ++y) {
            for (int x = 0; x < textArea.width() && !inked; ++x) {
                inked = textArea.pixel(x, y) != textArea.pixel(0, 0);
            }
        }
        QVERIFY(inked);

        notice.Dismiss();
        QVERIFY(!notice.IsWindow());
        QVERIFY(QApplication::topLevelWidgets().isEmpty() ||
                std::none_of(QApplication::topLevelWidgets().begin(),
                             QApplication::topLevelWidgets().end(),
                             [](QWidget* t) { return t->isVisible(); }));
    }
};

int RunSearchingDlgTests(int argc, char** argv) {
    SearchingDlgTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "SearchingDlgTest.moc"
