// The yardstick: the least a Qt 6 program does to show one empty dialog, then Escape.
#include <QApplication>
#include <QDialog>

#include "BenchProbe.h"

int main(int argc, char** argv) {
    QApplication qtApp(argc, argv);
    QDialog dialog;
    bench::ProbeUntilReady([&dialog] { return dialog.isActiveWindow(); },
                           [&dialog] { dialog.reject(); });
    dialog.exec();
    return 0;
}
