// The program's windows on a real X server with a window manager: the frame each one asks
// for, whether it stands in the task bar on its own, the owner of a message box, and centring
// with the frame the manager puts around it. Read back from the X server, not from Qt.
#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include <xcb/xcb.h>

#include "ModalDriver.h"
#include "platform/MessageBox.h"
#include "platform/WinApp.h"
#include "platform/qt/QtWindow.h"
#include "platform/qt/QtWindowManager.h"
#include "res/ControlPanelIds.h"
#include "res/Resource.h"
#include "ui/AddressDlg.h"
#include "ui/ControlPanelDlg.h"
#include "ui/SearchingDlg.h"

namespace {

constexpr int WAIT_MS = 5000;
constexpr int SETTLE_POLL_MS = 40;
constexpr int SETTLED_POLLS = 3;

// The Motif hint bits the windows are checked against.
constexpr std::uint32_t FUNC_RESIZE = 1u << 1, FUNC_MOVE = 1u << 2, FUNC_CLOSE = 1u << 5;
constexpr std::uint32_t DECOR_BORDER = 1u << 1, DECOR_TITLE = 1u << 3, DECOR_MENU = 1u << 4;
constexpr std::uint32_t MOTIF_FLAGS_BOTH = 3;
// WM_NORMAL_HINTS: the flags word, then min size at words 5 and 6, max size at 7 and 8.
constexpr std::uint32_t SIZE_HINT_MIN = 1u << 4, SIZE_HINT_MAX = 1u << 5;

xcb_connection_t* Connection() {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

QString AtomName(xcb_atom_t atom) {
    xcb_connection_t* c = Connection();
    auto* reply = xcb_get_atom_name_reply(c, xcb_get_atom_name(c, atom), nullptr);
    QString name;
    if (reply)
        name = QString::fromLatin1(xcb_get_atom_name_name(reply),
                                   xcb_get_atom_name_name_length(reply));
    std::free(reply);
    return name;
}

xcb_window_t Root() {
    return xcb_setup_roots_iterator(xcb_get_setup(Connection())).data->root;
}

std::vector<std::uint32_t> Words(xcb_window_t w, const char* property) {
    return X11PropertyWords(w, property);
}

QStringList AtomNames(xcb_window_t w, const char* property) {
    QStringList names;
    for (std::uint32_t atom : Words(w, property))
        names << AtomName(atom);
    return names;
}

// What the X server holds for a top-level window, as the window manager sees it.
struct XWindow {
    xcb_window_t id = 0;
    std::vector<std::uint32_t> motif;
    std::vector<std::uint32_t> sizeHints;
    QStringList types;
    QStringList states;
    QStringList allowedActions;
    std::vector<std::uint32_t> transientFor;
    QSize client;
    QRect frame; // on the root window, borders and caption included
    bool managed = false;
};

XWindow Read(QWidget* window) {
    XWindow x;
    x.id = static_cast<xcb_window_t>(window->winId());
    x.motif = Words(x.id, "_MOTIF_WM_HINTS");
    x.sizeHints = Words(x.id, "WM_NORMAL_HINTS");
    x.types = AtomNames(x.id, "_NET_WM_WINDOW_TYPE");
    x.states = AtomNames(x.id, "_NET_WM_STATE");
    x.allowedActions = AtomNames(x.id, "_NET_WM_ALLOWED_ACTIONS");
    x.transientFor = Words(x.id, "WM_TRANSIENT_FOR");
    for (std::uint32_t client : Words(Root(), "_NET_CLIENT_LIST"))
        x.managed = x.managed || client == x.id;

    xcb_connection_t* c = Connection();
    auto* geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, x.id), nullptr);
    auto* onRoot = xcb_translate_coordinates_reply(
        c, xcb_translate_coordinates(c, x.id, Root(), 0, 0), nullptr);
    const std::vector<std::uint32_t> extents = Words(x.id, "_NET_FRAME_EXTENTS");
    if (geometry)
        x.client = QSize(geometry->width, geometry->height);
    if (geometry && onRoot && extents.size() == 4) {
        const int left = int(extents[0]), right = int(extents[1]);
        const int top = int(extents[2]), bottom = int(extents[3]);
        x.frame = QRect(onRoot->dst_x - left, onRoot->dst_y - top, geometry->width + left + right,
                        geometry->height + top + bottom);
    }
    std::free(geometry);
    std::free(onRoot);
    return x;
}

// Once the manager has framed the window and it is on the screen.
XWindow ReadWhenFramed(QWidget* window) {
    const bool framed = QTest::qWaitFor(
        [window] {
            return window->windowHandle() && window->windowHandle()->isExposed() &&
                   Words(static_cast<xcb_window_t>(window->winId()), "_NET_FRAME_EXTENTS").size() ==
                       4;
        },
        WAIT_MS);
    if (!framed)
        qWarning("the window was never framed");
    // A window manager may move a window once more right after it first shows it: read until
    // the frame has stood still for a few polls.
    XWindow x = Read(window);
    QElapsedTimer waited;
    waited.start();
    for (int still = 0; still < SETTLED_POLLS && waited.elapsed() < WAIT_MS;) {
        QTest::qWait(SETTLE_POLL_MS);
        const XWindow next = Read(window);
        still = next.frame == x.frame ? still + 1 : 0;
        x = next;
    }
    return x;
}

// The frame a window's template asks for, as Motif functions and decorations.
struct Expected {
    std::uint32_t functions;
    std::uint32_t decorations;
};

void CheckFrame(const XWindow& x, const Expected& e) {
    QCOMPARE(x.motif.size(), std::size_t(5));
    QCOMPARE(x.motif[0], MOTIF_FLAGS_BOTH);
    QCOMPARE(x.motif[1], e.functions);
    QCOMPARE(x.motif[2], e.decorations);
    // Not resizable: the size hints pin the size, and the manager offers no resizing.
    QVERIFY(x.sizeHints.size() >= 9);
    QVERIFY(x.sizeHints[0] & SIZE_HINT_MIN);
    QVERIFY(x.sizeHints[0] & SIZE_HINT_MAX);
    QVERIFY(!x.client.isEmpty());
    QCOMPARE(QSize(int(x.sizeHints[5]), int(x.sizeHints[6])), x.client);
    QCOMPARE(QSize(int(x.sizeHints[7]), int(x.sizeHints[8])), x.client);
    QVERIFY(!x.allowedActions.contains("_NET_WM_ACTION_RESIZE"));
    QVERIFY(!x.allowedActions.contains("_NET_WM_ACTION_MAXIMIZE_HORZ"));
}

// A window of its own in the task bar and the window switcher: a normal window the manager
// lists, owned by nothing, not modal to the desktop, not left out of the task bar.
void CheckOwnTopLevel(const XWindow& x) {
    QVERIFY(x.managed);
    QVERIFY(x.types.contains("_NET_WM_WINDOW_TYPE_NORMAL"));
    QVERIFY(!x.types.contains("_NET_WM_WINDOW_TYPE_DIALOG"));
    QVERIFY(x.transientFor.empty());
    QVERIFY(!x.states.contains("_NET_WM_STATE_MODAL"));
    QVERIFY(!x.states.contains("_NET_WM_STATE_SKIP_TASKBAR"));
    QVERIFY(!x.states.contains("_NET_WM_STATE_SKIP_PAGER"));
}

// The whole frame in the middle of the screen's work area, to the pixel that rounding leaves.
void CheckCentred(const XWindow& x) {
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    QVERIFY(x.frame.isValid());
    const int dx = (2 * x.frame.x() + x.frame.width()) - (2 * area.x() + area.width());
    const int dy = (2 * x.frame.y() + x.frame.height()) - (2 * area.y() + area.height());
    QVERIFY2(std::abs(dx) <= 1 && std::abs(dy) <= 1,
             qPrintable(QString("frame %1,%2 %3x%4 in %5x%6")
                            .arg(x.frame.x())
                            .arg(x.frame.y())
                            .arg(x.frame.width())
                            .arg(x.frame.height())
                            .arg(area.width())
                            .arg(area.height())));
}

// Once a message box opens, reads it from the X server and closes it with OK.
void ReadNextMessageBox(XWindow& box, QString& text) {
    QTimer::singleShot(0, [&box, &text] {
        const bool opened = QTest::qWaitFor(
            [] { return qobject_cast<QMessageBox*>(ActiveModalWindow()); }, WAIT_MS);
        if (auto* m = opened ? qobject_cast<QMessageBox*>(ActiveModalWindow()) : nullptr) {
            box = ReadWhenFramed(m);
            text = m->text();
            m->button(QMessageBox::Ok)->click();
        } else {
            qWarning("no message box opened");
        }
    });
}

} // namespace

class DesktopFrameTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QVERIFY2(Connection(), "needs the xcb platform on an X server");
        QVERIFY2(!Words(Root(), "_NET_SUPPORTING_WM_CHECK").empty(),
                 "needs a window manager running");
    }

    void addressDialogHasCaptionMenuAndCloseBoxOnly() {
        CAddressDlg dlg;
        XWindow x;
        XWindow box;
        QString boxText;
        const int result = RunModal(dlg, [&](QWidget* w) {
            x = ReadWhenFramed(w);
            // A refused field's message box is owned by the dialog.
            w->findChild<QLineEdit*>(ControlObjectName(IDC_ADDRESS_BYTE1))->setText("256");
            ReadNextMessageBox(box, boxText);
            ClickButton(w, IDC_CONNECT);
            dlg.EndDialog(IDCANCEL);
        });
        QCOMPARE(result, IDCANCEL);
        CheckFrame(x, {FUNC_MOVE | FUNC_CLOSE, DECOR_BORDER | DECOR_TITLE | DECOR_MENU});
        QVERIFY(x.allowedActions.contains("_NET_WM_ACTION_CLOSE"));
        CheckOwnTopLevel(x);
        CheckCentred(x);
        QCOMPARE(boxText, QString("Please enter an integer between 0 and 255."));
        QCOMPARE(box.transientFor, std::vector<std::uint32_t>{x.id});
    }

    // With no window of the program open (the French notice before the address dialog, the
    // failed connection after the notice), a message box is a window of its own.
    void messageBoxWithoutOwnerIsAWindowOfItsOwn() {
        XWindow box;
        QString boxText;
        ReadNextMessageBox(box, boxText);
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [] {
            if (auto* m = qobject_cast<QMessageBox*>(ActiveModalWindow()))
                m->done(0);
        });
        guard.start(2 * WAIT_MS);
        AfxMessageBox("French test mode!");
        QCOMPARE(boxText, QString("French test mode!"));
        QCOMPARE(box.motif.size(), std::size_t(5));
        QCOMPARE(box.motif[1], FUNC_MOVE | FUNC_CLOSE);
        QCOMPARE(box.motif[2], DECOR_BORDER | DECOR_TITLE | DECOR_MENU);
        CheckOwnTopLevel(box);
        CheckCentred(box);
    }

    void noticeHasNoCaption() {
        CSearchingDlg notice;
        notice.Show();
        const XWindow x = ReadWhenFramed(WidgetOf(notice));
        notice.Dismiss();
        // No functions and no decorations: the notice draws its own thin line.
        CheckFrame(x, {0, 0});
        QCOMPARE(x.frame.size(), x.client);
        CheckOwnTopLevel(x);
        CheckCentred(x);
    }

    // The panel has a caption and nothing else; the message box of a failed command is
    // owned by it, as every message box is while the panel is open.
    void panelHasACaptionOnlyAndOwnsItsMessageBoxes() {
        CControlPanelDlg panel;
        AfxGetApp()->m_pMainWnd = &panel;
        XWindow x, box;
        QString boxText;
        const int result = RunModal(panel, [&](QWidget* w) {
            x = ReadWhenFramed(w);
            // The link was never opened, so the command fails and message 9 opens.
            ReadNextMessageBox(box, boxText);
            ClickButton(w, IDC_WALK_FORWARD);
            ClickButton(w, IDC_QUIT);
        });
        AfxGetApp()->m_pMainWnd = nullptr;
        QCOMPARE(result, 1);
        CheckFrame(x, {FUNC_MOVE, DECOR_BORDER | DECOR_TITLE});
        CheckOwnTopLevel(x);
        CheckCentred(x);

        QVERIFY(boxText.startsWith("Failed to send command"));
        QCOMPARE(box.transientFor, std::vector<std::uint32_t>{x.id});
    }
};

int main(int argc, char** argv) {
    return RunQtTestMain<DesktopFrameTest>(argc, argv, "roxu-desktop-tests");
}

#include "DesktopFrameTest.moc"
