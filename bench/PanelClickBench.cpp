// Button click benchmark: the wall time from a click (the mouse button coming up) on the real
// control panel to the return of its handler, against roxu-sim on loopback, divided by the
// pause every command takes.
// It prints; it never judges.
#include <QApplication>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "link/RobotLink.h"
#include "link/SendCommand.h"
#include "platform/VirtualTimerClock.h"
#include "platform/WinApp.h"
#include "platform/qt/QtWindow.h"
#include "res/ControlPanelIds.h"
#include "tests/support/SimRobot.h"
#include "ui/ControlPanelDlg.h"

namespace {

constexpr int DEFAULT_ROUNDS = 10;
constexpr const char* DEFAULT_ADDRESS = "127.0.5.30";
constexpr int READY_LIMIT_MS = 5000;

struct Group {
    const char* name;
    std::vector<int> ids;
};
// Each group becomes one row of the report. The sizes in the names and the total of 23 printed by
// main are written by hand, so a change to the ids must be carried over to both.
const Group kGroups[] = {
    {"walk and turn (9)",
     {IDC_WALK_FORWARD, IDC_WALK_FORWARD_LEFT, IDC_WALK_FORWARD_RIGHT, IDC_WALK_BACKWARD,
      IDC_WALK_BACKWARD_LEFT, IDC_WALK_BACKWARD_RIGHT, IDC_TURN_LEFT, IDC_TURN_RIGHT,
      IDC_WALK_STOP}},
    {"look (9)",
     {IDC_LOOK_UP_LEFT, IDC_LOOK_UP, IDC_LOOK_UP_RIGHT, IDC_LOOK_LEFT, IDC_LOOK_CENTRE,
      IDC_LOOK_RIGHT, IDC_LOOK_DOWN_LEFT, IDC_LOOK_DOWN, IDC_LOOK_DOWN_RIGHT}},
    {"program (2)", {IDC_PROGRAM_RUN, IDC_PROGRAM_STOP}},
    {"stand, sit, lie + refill (3)", {IDC_STAND, IDC_SIT, IDC_LIE}},
};

// Sorts its own copy and takes one measured value, without interpolating: the position is cut to a
// whole number. For 90 values, q 0.9 gives 0.9 * 89 = 80.1, so index 80, and the median is index
// 44, the lower of the two middle ones. An empty list gives 0.
double Quantile(std::vector<double> v, double q) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[static_cast<std::size_t>(q * static_cast<double>(v.size() - 1))];
}

} // namespace

int main(int argc, char** argv) {
    // Must come before QApplication, which picks its platform when it is constructed. A value set
    // by the user is kept.
    if (!getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication qtApp(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    QTemporaryDir profile;
    // Set before the application object and the panel exist, because QSettings objects made
    // earlier would keep the old path.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, profile.path());
    CWinApp app("roxu-panel-click-bench");
    // Text that is not a number reads as 0 and is raised to 1, so at least one round is counted.
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : DEFAULT_ROUNDS;
    const std::string address = argc > 2 ? argv[2] : DEFAULT_ADDRESS;

    SimRobot sim(address);
    if (!sim.Listening()) {
        std::fprintf(stderr, "bench_panel_click: roxu-sim did not start on %s\n", address.c_str());
        return 1;
    }
    if (!theLink.Open(sim.Address())) {
        std::fprintf(stderr, "bench_panel_click: the model check failed\n");
        return 1;
    }
    // Status ticks stay out of the way: only the clicks are measured.
    plat::VirtualTimerClock noStatusTicks;

    std::vector<double> ratios[std::size(kGroups)];
    std::vector<double> all;
    bool ready = false;
    CControlPanelDlg panel;
    // DoModal below blocks until the panel ends, so the clicks are queued first and run from
    // inside its event loop. The captured locals live in main and outlast that loop.
    QTimer::singleShot(0, [&] {
        ready = QTest::qWaitFor(
            [&] {
                QWidget* w = WidgetOf(panel);
                return w && ActiveModalWindow() == w && w->isActiveWindow();
            },
            READY_LIMIT_MS);
        QWidget* w = WidgetOf(panel);
        // Runs rounds + 1 passes: the default 10 makes 11 passes and 253 clicks, 230 of them
        // counted. Without ready no pass runs, so w is not used when it may be null.
        for (int round = 0; ready && round <= rounds; ++round) {
            for (std::size_t g = 0; g < std::size(kGroups); ++g) {
                for (int id : kGroups[g].ids) {
                    auto* button = w->findChild<QPushButton*>(ControlObjectName(id));
                    // A button is clicked when the mouse button comes up; the press before
                    // only paints the button down.
                    QTest::mousePress(button, Qt::LeftButton);
                    const auto start = std::chrono::steady_clock::now();
                    // The release is delivered directly, not queued, so the button's handler has
                    // returned by the time this call does.
                    QTest::mouseRelease(button, Qt::LeftButton);
                    const double ms = std::chrono::duration<double, std::milli>(
                                          std::chrono::steady_clock::now() - start)
                                          .count();
                    // Round 0 warms up and is not counted.
                    if (round > 0) {
                        // 1.0 means the click took exactly the pause; 1.05 means five per cent on
                        // top of it.
                        ratios[g].push_back(ms / COMMAND_SETTLE_MS);
                        all.push_back(ms / COMMAND_SETTLE_MS);
                    }
                }
            }
        }
        // Reached even when the panel never became active, since otherwise DoModal would not
        // return and the failure below could not be reported.
        panel.EndDialog(1);
    });
    panel.DoModal();
    theLink.Close();
    if (!ready) {
        std::fprintf(stderr, "bench_panel_click: the panel never became active\n");
        return 1;
    }

    std::printf("button click to handler return / %u ms pause, against roxu-sim on %s\n",
                COMMAND_SETTLE_MS, address.c_str());
    std::printf("(%d rounds of all 23 command buttons, platform %s)\n", rounds,
                getenv("QT_QPA_PLATFORM"));
    std::printf("  %-30s %8s %8s %8s %8s\n", "", "median", "p90", "max", "min");
    auto row = [](const char* name, const std::vector<double>& v) {
        std::printf("  %-30s %8.4f %8.4f %8.4f %8.4f\n", name, Quantile(v, 0.5), Quantile(v, 0.9),
                    Quantile(v, 1.0), Quantile(v, 0.0));
    };
    for (std::size_t g = 0; g < std::size(kGroups); ++g)
        row(kGroups[g].name, ratios[g]);
    row("all clicks", all);
    // Includes the commands of the warm-up round, which the ratios leave out.
    std::printf("  commands logged by roxu-sim: %zu\n", sim.Commands().size());
    return 0;
}
