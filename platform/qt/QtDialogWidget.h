// The QDialog that stands for a CDialog: built from its template, keys routed the Windows way.
#pragma once

#include <QDialog>

#include "platform/Dialog.h"
#include "platform/DialogTemplate.h"

// Dialog units to pixels: fixed base units of 6 x 13 at 96 dpi, scaled by the screen's
// logical resolution, so that the layout does not depend on the fonts installed.
struct DialogUnits {
    double baseX;
    double baseY;
    static DialogUnits ForScreen(const QWidget* w);
    int X(int dlu) const;
    int Y(int dlu) const;
};

class DialogWidget : public QDialog {
public:
    DialogWidget(CDialog& owner, const DialogTemplate& dlgTemplate, QWidget* parent);

    // The first control of the template with a tab stop, or nullptr.
    QWidget* FirstTabStop() const { return m_firstTabStop; }
    // Sends a control notice to the owner, as the window system would.
    void Notify(int id, unsigned code);

    void reject() override;

    // True while OnPaint runs, when a paint context may draw.
    bool IsPainting() const { return m_painting; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // The template's controls, made and placed in tab order.
    void BuildControls(const DialogTemplate& dlgTemplate);
    // The line around a caption-less pop-up that asks for a border, or nullptr.
    QWidget* NewBorder(const DialogTemplate& dlgTemplate);
    // One control of the template, by its kind; the kinds' own settings are made here,
    // what every control gets (its name, style, place, state) in PlaceControl.
    QWidget* NewControl(const DialogControl& c, const DialogUnits& du);
    QWidget* NewGroupBox(const DialogControl& c);
    QWidget* NewPushButton(const DialogControl& c, const DialogUnits& du);
    QWidget* NewEdit(const DialogControl& c);
    QWidget* NewStatic(const DialogControl& c);
    QWidget* NewListBoxControl(const DialogControl& c);
    QWidget* NewComboBoxControl(const DialogControl& c, const DialogUnits& du);
    void PlaceControl(QWidget* w, const DialogControl& c, const DialogUnits& du);

    CDialog& m_owner;
    QWidget* m_firstTabStop = nullptr;
    bool m_painting = false;
};

// Shows the window and runs a modal loop for it until it finishes; returns its result. The
// window stays a top-level window of its own, as the desktop's task bar lists one.
int RunOwnModalLoop(QDialog* window);
