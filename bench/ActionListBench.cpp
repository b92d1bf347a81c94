// Refill benchmark: the action list of ANY (360 items) built by the browser on the panel's Qt
// controls, against the same texts, presorted, added to a bare QListWidget in one call.
// It prints; it never judges.
#include <QAbstractItemView>
#include <QApplication>
#include <QListWidget>
#include <QStringList>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "catalogue/ActionBrowser.h"
#include "platform/ComboBox.h"
#include "platform/DataExchange.h"
#include "platform/Dialog.h"
#include "platform/ListBox.h"
#include "platform/WinApp.h"
#include "platform/qt/QtWindow.h"
#include "res/ControlPanelIds.h"
#include "tests/support/BrowserPanel.h"

namespace {

constexpr int DEFAULT_RUNS = 200;
constexpr int WARM_UP_RUNS = 5;

// The browser on the panel's controls; nothing is sent anywhere.
class CBenchPanel : public testing_support::BrowserPanel {
public:
    CBenchPanel() : BrowserPanel([](const char*) {}) {}
};

template <class F> std::vector<double> TimeRuns(int runs, F&& once) {
    std::vector<double> ms;
    for (int i = 0; i < WARM_UP_RUNS + runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        once();
        const auto end = std::chrono::steady_clock::now();
        QApplication::processEvents(); // let the list lay out and paint outside the timing
        if (i >= WARM_UP_RUNS)
            ms.push_back(std::chrono::duration<double, std::milli>(end - start).count());
    }
    std::sort(ms.begin(), ms.end());
    return ms;
}

void Report(const char* what, const std::vector<double>& ms) {
    std::printf("%-34s median %8.3f ms   min %8.3f ms   p90 %8.3f ms\n", what, ms[ms.size() / 2],
                ms.front(), ms[ms.size() * 9 / 10]);
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qtApp(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    CWinApp app("roxu-action-list-bench");
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : DEFAULT_RUNS;

    CBenchPanel panel;
    if (!panel.Create(IDD_CONTROL_PANEL)) {
        std::fprintf(stderr, "no control panel template\n");
        return 1;
    }
    panel.ShowWindow(SW_SHOW);
    panel.m_browser.SelectPosture(POSTURE_ANY);
    QApplication::processEvents();

    auto* panelList = qobject_cast<QAbstractItemView*>(ControlOf(panel, IDC_ACTION_LIST));
    QStringList presorted;
    for (int i = 0; i < panelList->model()->rowCount(); ++i)
        presorted << panelList->model()->index(i, 0).data().toString();

    // The baseline list: same size, shown, with nothing of ours in between.
    QListWidget baseline;
    baseline.resize(panelList->size());
    baseline.show();
    QApplication::processEvents();

    // The list may tell its view of a refill once it is over; that telling is timed too.
    const std::vector<double> ours = TimeRuns(runs, [&] {
        panel.m_browser.RefillActionList();
        QCoreApplication::sendPostedEvents(panelList->model(), QEvent::MetaCall);
    });
    const std::vector<double> bare = TimeRuns(runs, [&] {
        baseline.clear();
        baseline.addItems(presorted);
    });

    std::printf("refill of ANY: %lld items, %d runs each\n",
                static_cast<long long>(presorted.size()), runs);
    Report("browser on the panel's controls", ours);
    Report("QListWidget::addItems, presorted", bare);
    std::printf("ratio (median, browser / baseline): %.2f\n",
                ours[ours.size() / 2] / bare[bare.size() / 2]);
    panel.DestroyWindow();
    return 0;
}
