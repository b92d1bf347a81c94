// Many connect, poll, command and Quit cycles against roxu-sim: descriptors and heap stay flat.
#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <malloc.h>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "ModalDriver.h"
#include "app/RobotApp.h"
#include "link/RobotLink.h"
#include "platform/VirtualTimerClock.h"
#include "platform/qt/QtWinApp.h"
#include "platform/qt/QtWindow.h"
#include "res/ControlPanelIds.h"
#include "res/Resource.h"
#include "tests/support/SimRobot.h"

// Present only when the program runs under AddressSanitizer, whose heap mallinfo2 cannot see.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes() __attribute__((weak));

namespace {

constexpr const char* ADDRESS_TITLE = "Enter ROXU's IP Address";
constexpr const char* PANEL_TITLE = "ROXU VMB-7 Action Player";
// The soak's own robot, and an address it offers first that nobody listens on.
constexpr const char* SOAK_ROBOT = "127.0.7.60";
constexpr const char* EARLIER_ADDRESS = "127.0.7.59";
constexpr int BYTE_IDS[] = {IDC_ADDRESS_BYTE1, IDC_ADDRESS_BYTE2, IDC_ADDRESS_BYTE3,
                            IDC_ADDRESS_BYTE4};
// What the user does in each cycle: a walk and its stop, a head move, a posture.
constexpr int CYCLE_BUTTONS[] = {IDC_WALK_FORWARD, IDC_WALK_STOP, IDC_LOOK_CENTRE, IDC_STAND};
constexpr unsigned TICK_MS = 500;
constexpr int TICKS_PER_STATUS_CYCLE = 6;
constexpr int QUERIES_PER_STATUS_CYCLE = 6;
// What the robot hears in one cycle: the model check, the commands, one status cycle.
constexpr std::size_t COMMANDS_PER_CYCLE = 1 + std::size(CYCLE_BUTTONS) + QUERIES_PER_STATUS_CYCLE;
// A robot serves this many cycles, then a fresh one takes over: each has a lifetime bound.
constexpr int CYCLES_PER_ROBOT = 100;

// The short form, as make test runs it; the long form sets these through the environment.
constexpr long DEFAULT_CYCLES = 20;
constexpr long DEFAULT_SECONDS = 60;
constexpr long DEFAULT_WARMUP = 5;
constexpr long MIN_MEASURED_CYCLES = 5;
constexpr long MAX_RESERVED_CYCLES = 1000000;
// More than one cycle can take, for the bound of the whole run.
constexpr long LAST_CYCLE_SECONDS = 120;
// Allocator noise: what the heap may wander above its level at the end of the warm-up, and
// how much the later half of the run may sit above the earlier half on average.
constexpr long long HEAP_WANDER_BYTES = 64 * 1024;
constexpr long long HEAP_DRIFT_BYTES = 4 * 1024;

long EnvNumber(const char* name, long fallback) {
    const char* text = std::getenv(name);
    if (!text || !*text)
        return fallback;
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    return end && *end == '\0' && v > 0 ? v : fallback;
}

int OpenDescriptors() {
    int n = 0;
    std::error_code ec;
    for (auto it = std::filesystem::directory_iterator("/proc/self/fd", ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec))
        ++n;
    return n - 1; // the directory's own, while it is read
}

long long HeapInUse() {
    if (__sanitizer_get_current_allocated_bytes)
        return static_cast<long long>(__sanitizer_get_current_allocated_bytes());
    const struct mallinfo2 m = mallinfo2();
    return static_cast<long long>(m.uordblks + m.hblkhd);
}

constexpr const char* NO_THREAD_CACHE = "glibc.malloc.tcache_count=0";

bool NoThreadCache() {
    const char* tunables = std::getenv("GLIBC_TUNABLES");
    return tunables && std::strstr(tunables, NO_THREAD_CACHE);
}

struct Figures {
    int fds;
    long long heap;
};

} // namespace

class SoakTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_profile;
    std::unique_ptr<plat::VirtualTimerClock> m_clock;
    std::unique_ptr<SimRobot> m_robot;
    std::size_t m_robotCommands = 0;
    QString m_statusLine;

    // One run of the program: the address, the panel, the buttons, a status cycle, Quit.
    void Cycle() {
        CRobotApp app;
        CWinAppImpl::Start(app, {});
        ModalScript address(ADDRESS_TITLE, [](QWidget* w) {
            const QStringList bytes = QString(SOAK_ROBOT).split('.');
            for (int i = 0; i < 4; ++i)
                w->findChild<QLineEdit*>(ControlObjectName(BYTE_IDS[i]))->setText(bytes[i]);
            PressKey(Qt::Key_Return);
        });
        m_statusLine.clear();
        ModalScript panel(PANEL_TITLE, [this](QWidget* w) {
            for (int id : CYCLE_BUTTONS)
                w->findChild<QAbstractButton*>(ControlObjectName(id))->click();
            for (int i = 0; i < TICKS_PER_STATUS_CYCLE; ++i)
                m_clock->Advance(TICK_MS);
            m_statusLine = w->findChild<QLabel*>(ControlObjectName(IDC_STATUS_LINE))->text();
            w->findChild<QAbstractButton*>(ControlObjectName(IDC_QUIT))->click();
        });
        QVERIFY(!app.InitInstance());
        QVERIFY(address.ran && !address.stuck);
        QVERIFY2(panel.ran && !panel.stuck, "the panel did not open, or did not end on Quit");
        QVERIFY(!theLink.IsOpen());
        // Every answer of the status cycle came through, and the robot heard everything.
        QVERIFY2(m_statusLine.startsWith("Power = "), qPrintable(m_statusLine));
        m_robotCommands += COMMANDS_PER_CYCLE;
        QVERIFY(m_robot->WaitForCommands(m_robotCommands));
        QCOMPARE(m_robot->Commands().size(), m_robotCommands);
    }

    void FreshRobot() {
        m_robot.reset();
        m_robot = std::make_unique<SimRobot>(SOAK_ROBOT);
        m_robotCommands = 0;
        QVERIFY(m_robot->Listening());
    }

    static Figures Measure() {
        // Widgets of the ended run that wait for deletion belong to that run.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        return {OpenDescriptors(), HeapInUse()};
    }

private slots:
    void initTestCase() {
        m_profile = std::make_unique<QTemporaryDir>();
        QVERIFY(m_profile->isValid());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_profile->path());
        QSettings(SETTINGS_REGISTRY_KEY, QCoreApplication::applicationName())
            .setValue(QString(SETTINGS_SECTION) + "/" + SETTINGS_ADDRESS_ENTRY, EARLIER_ADDRESS);
        m_clock = std::make_unique<plat::VirtualTimerClock>();
    }

    void cleanupTestCase() {
        m_robot.reset();
        m_clock.reset();
    }

    void cyclesKeepDescriptorsAndHeapFlat() {
        const long cycles = EnvNumber("ROXU_SOAK_CYCLES", DEFAULT_CYCLES);
        const long seconds = EnvNumber("ROXU_SOAK_SECONDS", DEFAULT_SECONDS);
        const long warmup = EnvNumber("ROXU_SOAK_WARMUP", DEFAULT_WARMUP);
        const auto start = std::chrono::steady_clock::now();
        const auto deadline = start + std::chrono::seconds(seconds);
        // Room for every figure up front, so that the soak's own bookkeeping does not grow.
        std::vector<Figures> figures;
        figures.reserve(static_cast<std::size_t>(std::min(cycles, MAX_RESERVED_CYCLES)));
        std::printf("soak: up to %ld cycles in %ld s, warm-up %ld, heap from %s\n", cycles, seconds,
                    warmup,
                    __sanitizer_get_current_allocated_bytes ? "the sanitizer"
                                                            : "mallinfo2, thread cache off");
        for (long n = 0; n < cycles && std::chrono::steady_clock::now() < deadline; ++n) {
            if (n % CYCLES_PER_ROBOT == 0)
                FreshRobot();
            if (QTest::currentTestFailed())
                return;
            Cycle();
            if (QTest::currentTestFailed()) {
                qWarning("soak: cycle %ld failed", n + 1);
                return;
            }
            figures.push_back(Measure());
            const double elapsed =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            std::printf("soak: cycle %5ld  %7.1f s  fds %3d  heap %10lld bytes\n", n + 1, elapsed,
                        figures.back().fds, figures.back().heap);
            std::fflush(stdout);
        }
        QVERIFY2(static_cast<long>(figures.size()) >= warmup + MIN_MEASURED_CYCLES,
                 "too few cycles ran within the time bound to judge growth");

        // From the end of the warm-up on: the same descriptors, and a heap without a trend.
        const Figures base = figures[warmup - 1];
        const std::vector<Figures> later(figures.begin() + warmup, figures.end());
        long long highest = base.heap;
        for (std::size_t i = 0; i < later.size(); ++i) {
            QVERIFY2(later[i].fds == base.fds,
                     qPrintable(QString("cycle %1 has %2 descriptors open, %3 after warm-up")
                                    .arg(warmup + 1 + static_cast<long>(i))
                                    .arg(later[i].fds)
                                    .arg(base.fds)));
            highest = std::max(highest, later[i].heap);
        }
        const std::size_t half = later.size() / 2;
        long long earlier = 0, latter = 0;
        for (std::size_t i = 0; i < half; ++i) {
            earlier += later[i].heap;
            latter += later[later.size() - half + i].heap;
        }
        const long long drift = (latter - earlier) / static_cast<long long>(half);
        // A leak, however small, raises the heap in nearly every cycle; noise now and then.
        std::size_t rises = 0;
        for (std::size_t i = 0; i < later.size(); ++i)
            rises += later[i].heap > (i == 0 ? base.heap : later[i - 1].heap);
        const bool creeping = rises * 2 > later.size() && later.back().heap > base.heap;
        std::printf("soak: %zu cycles measured after warm-up; fds %d throughout; heap %lld at "
                    "warm-up end, highest %lld (+%lld), later half %+lld on average, rose in "
                    "%zu cycles, %lld at the end\n",
                    later.size(), base.fds, base.heap, highest, highest - base.heap, drift, rises,
                    later.back().heap);
        QVERIFY2(
            !creeping,
            qPrintable(QString("the heap rose in %1 of %2 cycles").arg(rises).arg(later.size())));
        QVERIFY2(highest - base.heap <= HEAP_WANDER_BYTES,
                 qPrintable(QString("the heap rose %1 bytes above its warm-up level")
                                .arg(highest - base.heap)));
        QVERIFY2(
            drift <= HEAP_DRIFT_BYTES,
            qPrintable(
                QString("the heap grew %1 bytes from the earlier to the later half").arg(drift)));
    }
};

int main(int argc, char** argv) {
    // QtTest ends a test function after five minutes unless told otherwise; the last cycle
    // may start just before the time bound.
    if (!std::getenv("QTEST_FUNCTION_TIMEOUT")) {
        const long ms =
            (EnvNumber("ROXU_SOAK_SECONDS", DEFAULT_SECONDS) + LAST_CYCLE_SECONDS) * 1000;
        setenv("QTEST_FUNCTION_TIMEOUT", std::to_string(ms).c_str(), 1);
    }
    // Freed blocks parked in glibc's per-thread cache still count as in use for mallinfo2,
    // which makes a flat heap look as if it grew; without that cache the figure is exact.
    if (!__sanitizer_get_current_allocated_bytes && !NoThreadCache()) {
        setenv("GLIBC_TUNABLES", NO_THREAD_CACHE, 1);
        execv("/proc/self/exe", argv);
        std::perror("soak: cannot restart without the thread cache");
        return 1;
    }
    QApplication qtApp(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    SoakTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "SoakTest.moc"
