// Dialogs on Qt: widgets laid out from the templates, modal runs and modeless windows.
#include <QApplication>
#include <QComboBox>
#include <QEventLoop>
#include <QFontMetricsF>
#include <QFrame>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QStringList>
#include <cmath>
#include <qdrawutil.h>

#include "platform/MessageBox.h"
#include "platform/qt/QtAccessible.h"
#include "platform/qt/QtControls.h"
#include "platform/qt/QtDialogWidget.h"
#include "platform/qt/QtWindow.h"
#include "platform/qt/QtWindowManager.h"

namespace {

constexpr double BASE_UNIT_X = 6.0;
constexpr double BASE_UNIT_Y = 13.0;
constexpr double REFERENCE_DPI = 96.0;
// Dialog units per base unit, across and down.
constexpr double DLU_PER_BASE_X = 4.0;
constexpr double DLU_PER_BASE_Y = 8.0;

// The template font first, then look-alikes that Linux machines tend to have.
const QStringList& FontFamilies() {
    static const QStringList families = {"MS Sans Serif", "Microsoft Sans Serif", "Liberation Sans",
                                         "Arial", "DejaVu Sans"};
    return families;
}

// The letters over which Windows averages a font's character width for its base unit.
constexpr const char* AVERAGE_WIDTH_SAMPLE = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr int AVERAGE_WIDTH_SAMPLE_LENGTH = 52;

// The template's font where it exists; a stand-in is made smaller until its average
// character is no wider than the base unit, so that texts fit the controls laid out for it.
QFont TemplateFont(const DialogTemplate& t, const DialogUnits& du) {
    QFont font;
    font.setFamilies(FontFamilies());
    font.setPointSize(t.fontPointSize);
    const double average =
        QFontMetricsF(font).horizontalAdvance(AVERAGE_WIDTH_SAMPLE) / AVERAGE_WIDTH_SAMPLE_LENGTH;
    if (average > du.baseX)
        font.setPointSizeF(t.fontPointSize * du.baseX / average);
    return font;
}

// A text that may wrap (BS_MULTILINE) broken at blanks into lines of at most width.
QString WrappedText(const QString& text, const QFontMetrics& metrics, int width) {
    QStringList lines;
    QString line;
    for (const QString& word : text.split(' ', Qt::SkipEmptyParts)) {
        const QString longer = line.isEmpty() ? word : line + ' ' + word;
        if (!line.isEmpty() && metrics.horizontalAdvance(longer) > width) {
            lines << line;
            line = word;
        } else {
            line = longer;
        }
    }
    if (!line.isEmpty())
        lines << line;
    return lines.join('\n');
}

// What the template's window style asks of the frame.
FrameRequest FrameOf(unsigned long style) {
    FrameRequest frame;
    frame.caption = (style & WS_CAPTION) == WS_CAPTION;
    frame.movable = frame.caption;
    frame.windowMenu = frame.caption && (style & WS_SYSMENU);
    frame.closeBox = frame.windowMenu;
    frame.minimizeBox = frame.windowMenu && (style & WS_MINIMIZEBOX);
    frame.maximizeBox = frame.windowMenu && (style & WS_MAXIMIZEBOX);
    frame.resizable = (style & WS_THICKFRAME) != 0;
    return frame;
}

// Every dialog of the program is a top-level window of its own, shown in the task bar: none
// has an owner, and a dialog type would make window managers treat it as a transient of the
// program's hidden leader window.
Qt::WindowFlags FlagsOf(unsigned long style) {
    Qt::WindowFlags flags = Qt::Window | Qt::CustomizeWindowHint;
    if ((style & WS_CAPTION) == WS_CAPTION) {
        flags |= Qt::WindowTitleHint;
        if (style & WS_SYSMENU) {
            flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
            if (style & WS_MINIMIZEBOX)
                flags |= Qt::WindowMinimizeButtonHint;
            if (style & WS_MAXIMIZEBOX)
                flags |= Qt::WindowMaximizeButtonHint;
        }
    } else {
        flags |= Qt::FramelessWindowHint;
    }
    return flags;
}

// A group box whose frame line runs through the middle of its title, so that the line stays
// clear of the controls laid out just below the group's top edge.
class GroupFrame : public QGroupBox {
public:
    GroupFrame(const QString& title, QWidget* parent) : QGroupBox(title, parent) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const QFontMetrics metrics = fontMetrics();
        const int lineY = metrics.height() / 2;
        // The etched line of a dialog's group frame, whatever the style's own group box.
        qDrawShadeRect(&painter, rect().adjusted(0, lineY, 0, 0), palette(), true, 1, 0);
        if (title().isEmpty())
            return;
        const int indent = metrics.averageCharWidth();
        const int gap = metrics.averageCharWidth() / 2;
        const QRect label(indent, 0, metrics.horizontalAdvance(title()) + 2 * gap,
                          metrics.height());
        painter.fillRect(label, palette().window());
        style()->drawItemText(&painter, label, Qt::AlignCenter | Qt::TextShowMnemonic, palette(),
                              isEnabled(), title(), QPalette::WindowText);
    }
};

class DialogImpl : public QtWndImpl {
public:
    explicit DialogImpl(DialogWidget* w) : QtWndImpl(w, true), m_dialog(w) {}
    DialogWidget* Dialog() const { return m_dialog; }

    bool m_inModalRun = false;
    bool m_ended = false;
    int m_result = -1;

private:
    QPointer<DialogWidget> m_dialog;
};

DialogImpl* DialogImplOf(const CWnd& wnd) {
    return static_cast<DialogImpl*>(wnd.Impl());
}

} // namespace

DialogUnits DialogUnits::ForScreen(const QWidget* w) {
    const QScreen* screen = w && w->screen() ? w->screen() : QGuiApplication::primaryScreen();
    const double dpiX = screen ? screen->logicalDotsPerInchX() : REFERENCE_DPI;
    const double dpiY = screen ? screen->logicalDotsPerInchY() : REFERENCE_DPI;
    return {BASE_UNIT_X * dpiX / REFERENCE_DPI, BASE_UNIT_Y * dpiY / REFERENCE_DPI};
}

int DialogUnits::X(int dlu) const {
    return static_cast<int>(std::lround(dlu * baseX / DLU_PER_BASE_X));
}
int DialogUnits::Y(int dlu) const {
    return static_cast<int>(std::lround(dlu * baseY / DLU_PER_BASE_Y));
}

DialogWidget::DialogWidget(CDialog& owner, const DialogTemplate& t, QWidget* parent)
    : QDialog(parent, FlagsOf(t.style)), m_owner(owner) {
    if (t.caption)
        setWindowTitle(QString::fromUtf8(t.caption));
    const DialogUnits du = DialogUnits::ForScreen(this);
    setFont(TemplateFont(t, du));
    setFixedSize(du.X(t.cx), du.Y(t.cy));
    BuildControls(t);
    ApplyAccessibleTexts(this, t);
    if (isWindow())
        ApplyFrameRequest(this, FrameOf(t.style));
}

namespace {

// A control with a tab stop takes the focus by Tab and by click; one without, by click only.
Qt::FocusPolicy FocusPolicyOf(const DialogControl& c) {
    return (c.style & WS_TABSTOP) ? Qt::StrongFocus : Qt::ClickFocus;
}

bool IsGroupBox(const DialogControl& c) {
    return c.kind == ControlKind::Button && (c.style & BS_TYPEMASK) == BS_GROUPBOX;
}

} // namespace

void DialogWidget::BuildControls(const DialogTemplate& t) {
    const DialogUnits du = DialogUnits::ForScreen(this);
    QWidget* previousTabStop = nullptr;
    QList<QWidget*> frames;

    if (QWidget* border = NewBorder(t))
        frames.append(border);

    for (int i = 0; i < t.controlCount; ++i) {
        const DialogControl& c = t.controls[i];
        QWidget* w = NewControl(c, du);
        if (IsGroupBox(c))
            frames.append(w);
        PlaceControl(w, c, du);
        if ((c.style & WS_TABSTOP) && w->focusPolicy() != Qt::NoFocus) {
            if (previousTabStop)
                QWidget::setTabOrder(previousTabStop, w);
            else
                m_firstTabStop = w;
            previousTabStop = w;
        }
    }
    // Frames are drawn under the controls they surround and never take their clicks.
    for (QWidget* f : frames)
        f->lower();
}

QWidget* DialogWidget::NewBorder(const DialogTemplate& t) {
    if ((t.style & WS_CAPTION) == WS_CAPTION || !(t.style & WS_BORDER))
        return nullptr;
    // A caption-less pop-up keeps a thin line around it.
    auto* border = new QFrame(this);
    border->setFrameStyle(QFrame::Box | QFrame::Plain);
    border->setGeometry(rect());
    border->setAttribute(Qt::WA_TransparentForMouseEvents);
    return border;
}

QWidget* DialogWidget::NewControl(const DialogControl& c, const DialogUnits& du) {
    switch (c.kind) {
    case ControlKind::Button:
        return IsGroupBox(c) ? NewGroupBox(c) : NewPushButton(c, du);
    case ControlKind::Edit:
        return NewEdit(c);
    case ControlKind::Static:
        return NewStatic(c);
    case ControlKind::ListBox:
        return NewListBoxControl(c);
    case ControlKind::ComboBox:
        return NewComboBoxControl(c, du);
    }
    // Every kind is handled above; a kind added later shows as a plain text until it is.
    return NewStatic(c);
}

QWidget* DialogWidget::NewGroupBox(const DialogControl& c) {
    auto* group = new GroupFrame(QString::fromUtf8(c.text), this);
    group->setAttribute(Qt::WA_TransparentForMouseEvents);
    return group;
}

QWidget* DialogWidget::NewPushButton(const DialogControl& c, const DialogUnits& du) {
    auto* button = new QPushButton(QString::fromUtf8(c.text), this);
    if (c.style & BS_MULTILINE) {
        button->setText(
            WrappedText(button->text(), button->fontMetrics(), du.X(c.x + c.cx) - du.X(c.x)));
    }
    button->setAutoDefault(true);
    button->setDefault((c.style & BS_TYPEMASK) == BS_DEFPUSHBUTTON);
    button->setFocusPolicy(FocusPolicyOf(c));
    const int id = c.id;
    connect(button, &QPushButton::clicked, this, [this, id] { Notify(id, BN_CLICKED); });
    return button;
}

QWidget* DialogWidget::NewEdit(const DialogControl& c) {
    auto* edit = new QLineEdit(this);
    edit->setFrame((c.style & WS_BORDER) != 0);
    edit->setFocusPolicy(FocusPolicyOf(c));
    return edit;
}

QWidget* DialogWidget::NewStatic(const DialogControl& c) {
    auto* label = new QLabel(this);
    // Texts such as "<< status >>" are plain text, never markup.
    label->setTextFormat(Qt::PlainText);
    label->setText(QString::fromUtf8(c.text));
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // A static text breaks its lines at blanks to stay within its rectangle.
    label->setWordWrap(true);
    if (c.style & SS_SUNKEN)
        label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    return label;
}

QWidget* DialogWidget::NewListBoxControl(const DialogControl& c) {
    const int id = c.id;
    QWidget* list = NewListBox(this, c.style, [this, id] { Notify(id, LBN_SELCHANGE); });
    list->setFocusPolicy(FocusPolicyOf(c));
    return list;
}

QWidget* DialogWidget::NewComboBoxControl(const DialogControl& c, const DialogUnits& du) {
    const int id = c.id;
    // The template's height includes the dropped-down list.
    QWidget* combo =
        NewComboBox(this, du.Y(c.y + c.cy) - du.Y(c.y), [this, id] { Notify(id, CBN_SELCHANGE); });
    combo->setFocusPolicy(FocusPolicyOf(c));
    return combo;
}

void DialogWidget::PlaceControl(QWidget* w, const DialogControl& c, const DialogUnits& du) {
    if (c.id != IDC_STATIC)
        w->setObjectName(ControlObjectName(c.id));
    SetControlStyle(w, c.style);
    // Both edges are converted, as Windows does, so that controls that meet in dialog
    // units still meet in pixels.
    const int left = du.X(c.x), top = du.Y(c.y);
    int height = du.Y(c.y + c.cy) - top;
    // A combo box's template height includes its dropped-down list.
    if (c.kind == ControlKind::ComboBox)
        height = std::min(height, w->sizeHint().height());
    w->setGeometry(left, top, du.X(c.x + c.cx) - left, height);
    if (c.style & WS_DISABLED)
        w->setEnabled(false);
}

void DialogWidget::Notify(int id, unsigned code) {
    m_owner.OnCommand(id, code);
}

void DialogWidget::paintEvent(QPaintEvent* event) {
    QDialog::paintEvent(event);
    m_painting = true;
    m_owner.OnPaint();
    m_painting = false;
}

void DialogWidget::reject() {
    // Escape, the close box and Alt+F4 are the Cancel command; the dialog decides.
    Notify(IDCANCEL, BN_CLICKED);
}

void DialogWidget::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        bool hasDefault = false;
        for (QPushButton* b : findChildren<QPushButton*>(Qt::FindDirectChildrenOnly)) {
            if (b->isDefault() && b->isVisible() && b->isEnabled())
                hasDefault = true;
        }
        // Without a default button, Enter is the OK command.
        if (!hasDefault) {
            Notify(IDOK, BN_CLICKED);
            return;
        }
    }
    QDialog::keyPressEvent(event);
}

namespace {

// Makes the widget, lets the dialog initialise it and places it; nullptr without a template.
DialogImpl* MakeDialog(CDialog& dlg, unsigned id, CWnd* parent) {
    const DialogTemplate* t = FindDialogTemplate(id);
    if (!t)
        return nullptr;
    QWidget* parentWidget = parent ? WidgetOf(*parent) : nullptr;
    auto* widget = new DialogWidget(dlg, *t, parentWidget);
    auto* impl = new DialogImpl(widget);
    dlg.SetImpl(impl);
    if (dlg.OnInitDialog() && widget->FirstTabStop())
        widget->FirstTabStop()->setFocus();
    dlg.CenterWindow();
    return impl;
}

} // namespace

namespace {

// The windows in a modal run of their own, innermost last.
QList<QPointer<QWidget>>& ModalRuns() {
    static QList<QPointer<QWidget>> runs;
    return runs;
}

} // namespace

// Rather than QDialog::exec: exec marks the window modal to the whole desktop and makes it a
// transient of the program's hidden leader window, which task bars and window switchers
// leave out. The program has no other window that the run must block.
int RunOwnModalLoop(QDialog* w) {
    int result = -1;
    QEventLoop loop;
    QObject::connect(w, &QDialog::finished, &loop, [&](int r) {
        result = r;
        loop.quit();
    });
    QObject::connect(w, &QObject::destroyed, &loop, &QEventLoop::quit);
    ModalRuns().append(w);
    w->show();
    w->activateWindow();
    loop.exec(QEventLoop::DialogExec);
    ModalRuns().removeAll(nullptr);
    ModalRuns().removeAll(w);
    return result;
}

QWidget* ActiveModalWindow() {
    if (QWidget* box = QApplication::activeModalWidget())
        return box;
    ModalRuns().removeAll(nullptr);
    return ModalRuns().isEmpty() ? nullptr : ModalRuns().last().data();
}

int CDialog::DoModal() {
    DestroyWindow();
    DialogImpl* impl = MakeDialog(*this, m_nIDTemplate, m_pParentWnd);
    if (!impl)
        return -1;
    impl->m_inModalRun = true;
    // EndDialog may already have come from OnInitDialog.
    const int result = impl->m_ended ? impl->m_result : RunOwnModalLoop(impl->Dialog());
    DestroyWindow();
    return result;
}

bool CDialog::Create(unsigned nIDTemplate, CWnd* pParentWnd) {
    DestroyWindow();
    m_nIDTemplate = nIDTemplate;
    m_pParentWnd = pParentWnd;
    const DialogTemplate* t = FindDialogTemplate(nIDTemplate);
    DialogImpl* impl = MakeDialog(*this, nIDTemplate, pParentWnd);
    if (!impl)
        return false;
    if (t->style & WS_VISIBLE)
        ShowWindow(SW_SHOW);
    return true;
}

void CDialog::EndDialog(int nResult) {
    DialogImpl* impl = DialogImplOf(*this);
    if (!impl)
        return;
    impl->m_ended = true;
    impl->m_result = nResult;
    if (DialogWidget* w = impl->Dialog()) {
        if (impl->m_inModalRun)
            w->done(nResult);
        else
            w->hide();
    }
}

void CDialog::GotoDlgCtrl(int id) {
    QWidget* w = WidgetOf(*this);
    QWidget* c = ControlOf(*this, id);
    if (!w || !c)
        return;
    // After a message box nothing gives the dialog its activation back by itself.
    w->activateWindow();
    c->setFocus(Qt::OtherFocusReason);
    if (auto* edit = qobject_cast<QLineEdit*>(c))
        edit->selectAll();
}
