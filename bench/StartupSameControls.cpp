// A second yardstick: a hand-written Qt dialog with the address dialog's controls, to tell
// what the toolkit layer adds from what any dialog with text and edit boxes costs.
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "BenchProbe.h"

namespace {
constexpr int ADDRESS_BOXES = 4;
}

int main(int argc, char** argv) {
    QApplication qtApp(argc, argv);
    QDialog dialog;
    dialog.setWindowTitle("Enter ROXU's IP Address");
    dialog.setFixedSize(233, 72);
    auto* connect = new QPushButton("Connect", &dialog);
    connect->setGeometry(83, 42, 60, 23);
    connect->setDefault(true);
    for (int i = 0; i < ADDRESS_BOXES; ++i) {
        auto* box = new QLineEdit(QString::number(i), &dialog);
        box->setGeometry(87 + 35 * i, 11, 35, 23);
    }
    auto* label = new QLabel("IP Address:", &dialog);
    label->setGeometry(14, 16, 56, 13);
    connect->setFocus();
    bench::ProbeUntilReady(
        [&dialog] { return dialog.isActiveWindow() && QApplication::focusWidget(); },
        [&dialog] { dialog.reject(); });
    dialog.exec();
    return 0;
}
