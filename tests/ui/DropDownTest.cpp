// The start-posture box's dropped-down list keeps to the template's height and scrolls the
// rest; run on a real X server (xcb) as well as offscreen, since the style decides its size.
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QWindow>

#include <string>

#include "ModalDriver.h"
#include "platform/ComboBox.h"
#include "platform/DataExchange.h"
#include "platform/Dialog.h"
#include "platform/DialogTemplate.h"
#include "platform/qt/QtDialogWidget.h"
#include "platform/qt/QtWindow.h"
#include "res/ControlPanelIds.h"

namespace {

constexpr const char* TEST_APP_NAME = "roxu-dropdown-tests";
// As many entries as the posture table has: far more than the list can show at once.
constexpr int ENTRIES = 49;

class CBoxPanel : public CDialog {
public:
    CBoxPanel() : CDialog(IDD_CONTROL_PANEL) {}
    CComboBox m_cbBox;

    bool OnInitDialog() override {
        CDialog::OnInitDialog();
        for (int i = 0; i < ENTRIES; ++i)
            m_cbBox.AddString(("POSTURE" + std::to_string(i)).c_str());
        return true;
    }

protected:
    void DoDataExchange(CDataExchange* pDX) override {
        CDialog::DoDataExchange(pDX);
        DDX_Control(pDX, IDC_START_POSTURE, m_cbBox);
    }
    void OnOK() override {}
    void OnCancel() override {}
};

// The box's height in the template, in pixels: the closed box and its dropped-down list.
int TemplateHeight(const QWidget* w) {
    const DialogTemplate* t = FindDialogTemplate(IDD_CONTROL_PANEL);
    for (int i = 0; t && i < t->controlCount; ++i) {
        const DialogControl& c = t->controls[i];
        if (c.id == IDC_START_POSTURE) {
            const DialogUnits du = DialogUnits::ForScreen(w);
            return du.Y(c.y + c.cy) - du.Y(c.y);
        }
    }
    return 0;
}

} // namespace

class DropDownTest : public QObject {
    Q_OBJECT

private slots:
    void droppedListKeepsToTheTemplateAndScrolls() {
        CBoxPanel panel;
        int allowed = 0, closed = 0, dropped = 0, below = -1, scrollRange = 0;
        bool lastShown = false;
        RunModal(panel, [&](QWidget* w) {
            auto* box = w->findChild<QComboBox*>(ControlObjectName(IDC_START_POSTURE));
            allowed = TemplateHeight(w);
            closed = box->height();
            box->setFocus();
            QTRY_VERIFY(box->hasFocus());
            PressKey(Qt::Key_F4);
            QTRY_VERIFY(box->view()->isVisible());
            QWidget* popup = box->view()->window();
            QTRY_VERIFY(popup->windowHandle() && popup->windowHandle()->isExposed());
            dropped = popup->frameGeometry().height();
            below = popup->geometry().top() - box->mapToGlobal(QPoint(0, box->height())).y();
            scrollRange = box->view()->verticalScrollBar()->maximum();
            // With nothing selected the first key selects the first entry; then End the last.
            PressKey(Qt::Key_End);
            PressKey(Qt::Key_End);
            lastShown = QTest::qWaitFor([box] {
                const QRect last = box->view()->visualRect(box->model()->index(ENTRIES - 1, 0));
                return box->view()->viewport()->rect().contains(last);
            });
            if (qEnvironmentVariableIsSet("ROXU_UI_SNAPSHOTS"))
                w->screen()->grabWindow(0).save(qEnvironmentVariable("ROXU_UI_SNAPSHOTS") +
                                                "/dropdown-" + QGuiApplication::platformName() +
                                                ".png");
            PressKey(Qt::Key_Escape);
            QTRY_VERIFY(!box->view()->isVisible());
            panel.EndDialog(IDOK);
        });
        qInfo("template %d px: closed box %d px, dropped-down list %d px, %d px below the box",
              allowed, closed, dropped, below);
        QVERIFY(allowed > 0);
        QVERIFY2(closed + dropped <= allowed, "taller than the template allows");
        // Not a sliver either: the list takes most of what the template leaves it.
        QVERIFY2(dropped * 4 >= (allowed - closed) * 3, "far shorter than the template allows");
        // It opens against the box's lower edge.
        QVERIFY2(below >= -1 && below <= 0, "not right under the box");
        QVERIFY(scrollRange > 0);
        QVERIFY(lastShown);
    }
};

int main(int argc, char** argv) {
    return RunQtTestMain<DropDownTest>(argc, argv, TEST_APP_NAME);
}

#include "DropDownTest.moc"
