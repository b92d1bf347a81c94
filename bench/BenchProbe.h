// What a start-up benchmark program reports once its first window is ready for input.
#pragma once

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <functional>
#include <string>

namespace bench {

// How often the probe looks whether the window is ready.
constexpr int PROBE_INTERVAL_MS = 1;

inline long long MonotonicNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

// Peak resident memory of this process so far, in kB.
inline long PeakResidentKb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    }
    return -1;
}

// Once ready() holds, prints "ready <monotonic ns> <peak kB>" and runs then().
inline void ProbeUntilReady(std::function<bool()> ready, std::function<void()> then) {
    auto* timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, [timer, ready, then] {
        if (!ready())
            return;
        timer->stop();
        std::printf("ready %lld %ld\n", MonotonicNs(), PeakResidentKb());
        std::fflush(stdout);
        then();
    });
    timer->start(PROBE_INTERVAL_MS);
}

} // namespace bench
