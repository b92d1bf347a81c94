// CPU and resident memory of the program while its control panel stays open against a prompt
// roxu-sim: the whole flow in this process, the status timer on real time. It prints; it
// never judges. Arguments: [seconds (default 60)] [robot address].
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "BenchProbe.h"
#include "FlowDriver.h"
#include "app/RobotApp.h"
#include "link/RobotVocabulary.h"
#include "platform/qt/QtWinApp.h"
#include "platform/qt/QtWindow.h"
#include "res/ControlPanelIds.h"
#include "res/Resource.h"
#include "tests/support/SimRobot.h"

namespace {

// Plays the user of the panel in this process and measures what the program costs while the panel
// stays open. main sets up the answers to the address dialog and a probe for the panel before it
// calls InitInstance, which runs the flow. The probe's callback takes the first sample, starts the
// periodic sampler and arms a one-shot that takes the last sample and clicks Quit. Once
// InitInstance returns, the figures are differences between the first and last entries of samples.
constexpr int DEFAULT_SECONDS = 60;
constexpr const char* BENCH_ROBOT_ADDRESS = "127.0.6.23";
// Resident memory is sampled this many times over the run, besides its start and end.
constexpr int RSS_SAMPLES = 6;

long ResidentKb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // rfind at position 0 is a prefix test. stol skips the padding after the six characters of
        // the label and stops at the unit, so "VmRSS:   51234 kB" gives 51234.
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    }
    return -1;
}

long long CpuUs() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    // User plus system time of the whole process in microseconds: 1.25 s of user and 0.04 s of
    // system time give 1290000.
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000000LL + u.ru_utime.tv_usec +
           u.ru_stime.tv_usec;
}

int Queries(const SimRobot& robot) {
    int n = 0;
    // Counts from the start of the robot's log, so only the difference between two samples tells
    // what was asked meanwhile.
    for (const std::string& c : robot.Commands())
        n += c.rfind(QUERY_COMMAND_PREFIX, 0) == 0;
    return n;
}

struct Sample {
    long long wallNs;
    long long cpuUs;
    long rssKb;
    int queries;
};

} // namespace

int main(int argc, char** argv) {
    QApplication qtApp(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    // atoi gives 0 for text that is no number, which the check below turns into the usage message.
    const int seconds = argc > 1 ? std::atoi(argv[1]) : DEFAULT_SECONDS;
    const std::string address = argc > 2 ? argv[2] : BENCH_ROBOT_ADDRESS;
    const QStringList bytes = QString::fromStdString(address).split('.');
    if (seconds <= 0 || bytes.size() != 4) {
        std::fprintf(stderr, "usage: %s [seconds] [127.0.x.y]\n", argv[0]);
        return 2;
    }
    // The remembered address goes to a throwaway profile, not the user's.
    QTemporaryDir profile;
    // Must come before the application creates its settings, since setPath does not affect
    // QSettings objects that already exist.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, profile.path());

    SimRobot robot(address);
    if (!robot.Listening()) {
        std::fprintf(stderr, "roxu-sim does not listen on %s\n", address.c_str());
        return 1;
    }

    CRobotApp app;
    CWinAppImpl::Start(app, {});

    bench::AnswerAddressDialog(bytes);

    std::vector<Sample> samples;
    QTimer sampler;
    auto sample = [&] {
        samples.push_back({bench::MonotonicNs(), CpuUs(), ResidentKb(), Queries(robot)});
    };
    QObject::connect(&sampler, &QTimer::timeout, sample);
    bench::ProbeUntilReady([] { return bench::ActiveWithFocus(bench::PANEL_TITLE) != nullptr; },
                           [&] {
                               sample();
                               // With the default 60 s this is a tick every 10000 ms.
                               sampler.start(seconds * 1000 / RSS_SAMPLES);
                               QTimer::singleShot(seconds * 1000, [&] {
                                   // Stopped first so that the closing sample stays the last
                                   // entry; the click comes after it, which keeps the panel's
                                   // closing out of the figures.
                                   sampler.stop();
                                   sample();
                                   bench::ActiveWithFocus(bench::PANEL_TITLE)
                                       ->findChild<QPushButton*>(ControlObjectName(IDC_QUIT))
                                       ->click();
                               });
                           });
    app.InitInstance();

    // The probe adds one sample and the one-shot another, so fewer than two means the measured
    // stretch was not completed.
    if (samples.size() < 2) {
        std::fprintf(stderr, "the panel never opened\n");
        return 1;
    }
    const Sample& first = samples.front();
    const Sample& last = samples.back();
    const double wallS = (last.wallNs - first.wallNs) / 1e9;
    const double cpuS = (last.cpuUs - first.cpuUs) / 1e6;
    std::printf("panel open %.1f s against roxu-sim at %s, status timer on real time\n", wallS,
                address.c_str());
    std::printf("cpu: %.3f s, %.2f %% of one core\n", cpuS, 100.0 * cpuS / wallS);
    // Over 60 s, 60 / 3 * 6 gives 120 expected questions.
    std::printf("questions asked meanwhile: %d (six a cycle of 3 s: %.0f expected)\n",
                last.queries - first.queries, wallS / 3.0 * 6.0);
    std::printf("resident memory (kB):");
    for (const Sample& s : samples)
        std::printf(" %ld", s.rssKb);
    std::printf("\nresident memory start %ld kB, end %ld kB, change %+ld kB\n", first.rssKb,
                last.rssKb, last.rssKb - first.rssKb);
    return 0;
}
