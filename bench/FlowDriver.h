// For benchmarks that run the whole program flow: find its windows and answer the address dialog.
#pragma once

#include <QApplication>
#include <QLineEdit>
#include <QStringList>
#include <QTest>
#include <QTimer>

#include "BenchProbe.h"
#include "platform/qt/QtWindow.h"
#include "res/Resource.h"

namespace bench {

constexpr const char* ADDRESS_TITLE = "Enter ROXU's IP Address";
constexpr const char* PANEL_TITLE = "ROXU VMB-7 Action Player";

// The window of the innermost modal run with that title once it has the focus, or nullptr.
inline QWidget* ActiveWithFocus(const char* title) {
    QWidget* w = ActiveModalWindow();
    return w && w->windowTitle() == title && w->isActiveWindow() && QApplication::focusWidget()
               ? w
               : nullptr;
}

// Once the address dialog is up, types the four bytes of the robot's address into it and
// presses Enter, as the user would.
inline void AnswerAddressDialog(const QStringList& bytes) {
    static constexpr int ADDRESS_BYTES[] = {IDC_ADDRESS_BYTE1, IDC_ADDRESS_BYTE2, IDC_ADDRESS_BYTE3,
                                            IDC_ADDRESS_BYTE4};
    auto* timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, [timer, bytes] {
        QWidget* w = ActiveWithFocus(ADDRESS_TITLE);
        if (!w)
            return;
        timer->stop();
        for (int i = 0; i < 4; ++i)
            w->findChild<QLineEdit*>(ControlObjectName(ADDRESS_BYTES[i]))->setText(bytes[i]);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    });
    timer->start(PROBE_INTERVAL_MS);
}

} // namespace bench
