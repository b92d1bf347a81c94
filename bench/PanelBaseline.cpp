// The yardstick for the open panel: a minimal Qt 6 program showing one QDialog with 37 plain
// widgets of the panel's kinds (24 push buttons, 3 group boxes, 8 labels, a list and a combo
// box), then Escape.
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include "BenchProbe.h"

namespace {
constexpr int PUSH_BUTTONS = 24, GROUP_BOXES = 3, LABELS = 8;
// The panel's size and a grid cell, in pixels, near what the panel has.
constexpr int WIDTH = 477, HEIGHT = 426, CELL_W = 44, CELL_H = 20;
} // namespace

int main(int argc, char** argv) {
    QApplication qtApp(argc, argv);
    QDialog dialog;
    dialog.setFixedSize(WIDTH, HEIGHT);
    for (int i = 0; i < GROUP_BOXES; ++i)
        (new QGroupBox("Group", &dialog))->setGeometry(8 + 150 * i, 60, 140, 95);
    for (int i = 0; i < PUSH_BUTTONS; ++i) {
        auto* b = new QPushButton("Button", &dialog);
        b->setGeometry(14 + CELL_W * (i % 10), 75 + (CELL_H + 4) * (i / 10), CELL_W, CELL_H);
    }
    for (int i = 0; i < LABELS; ++i)
        (new QLabel("Label", &dialog))->setGeometry(10 + 56 * i, 10, 52, 16);
    auto* list = new QListWidget(&dialog);
    list->setGeometry(122, 190, 338, 226);
    auto* combo = new QComboBox(&dialog);
    combo->setGeometry(308, 160, 138, 22);
    list->setFocus();
    bench::ProbeUntilReady(
        [&dialog] { return dialog.isActiveWindow() && QApplication::focusWidget(); },
        [&dialog] { dialog.reject(); });
    dialog.exec();
    return 0;
}
