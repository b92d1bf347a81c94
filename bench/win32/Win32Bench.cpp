// Benchmarks of roxu-panel.exe under wine, each against its baseline run side by side: start-up
// to a ready address dialog against a program with one empty dialog, a button click against the
// link's 100 ms pause, peak memory with the panel open against a dialog with as many plain
// controls, and the size of the program. Figures are printed; nothing is judged.
#include "link/RobotLink.h"
#include "platform/Winsock.h"
#include "tests/support/PanelButtons.h"
#include "tests/win32e2e/PanelRun.h"

#include <psapi.h>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace e2e;

namespace {

constexpr int STARTS = 11;
constexpr int CLICK_ROUNDS = 3;
constexpr double COMMAND_PAUSE_MS = 100.0;
constexpr const char* ROBOT = "127.0.15.250"; // as typed below
constexpr const char* CLICK_PARTS_ROBOT = "127.0.15.251";
constexpr int FIRST_PLAIN_BUTTON = 1000; // the baseline dialog's first push button
constexpr const char* BASELINE_CAPTION = "Baseline";

double NowMs() {
    static LARGE_INTEGER frequency = [] {
        LARGE_INTEGER f;
        ::QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER t;
    ::QueryPerformanceCounter(&t);
    return 1000.0 * static_cast<double>(t.QuadPart) / static_cast<double>(frequency.QuadPart);
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// From the start of the process to its dialog shown and the program waiting for input; the
// program is then closed with Escape. A negative figure when the dialog did not come.
double StartToReady(const WorkDir& work, const std::string& name, const std::string& exe,
                    const std::string& caption) {
    PanelProcess p(work, name, exe);
    const double start = NowMs();
    if (!p.Start())
        return -1;
    HWND dialog = nullptr;
    while (!(dialog = p.Find(caption))) {
        if (NowMs() - start > WAIT_MS)
            return -1;
        ::Sleep(1);
    }
    ::WaitForInputIdle(p.Handle(), WAIT_MS);
    const double ready = NowMs() - start;
    ::PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
    p.WaitExit();
    return ready;
}

SIZE_T PeakMemory(const PanelProcess& p) {
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    return ::GetProcessMemoryInfo(p.Handle(), &counters, sizeof counters)
               ? counters.PeakWorkingSetSize
               : 0;
}

long FileSize(const std::string& unixPath) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!::GetFileAttributesExA(WindowsPath(unixPath).c_str(), GetFileExInfoStandard, &data))
        return -1;
    return static_cast<long>(data.nFileSizeLow);
}

void Startup(const WorkDir& work) {
    std::vector<double> panel, baseline;
    for (int i = 0; i < STARTS; ++i) {
        baseline.push_back(
            StartToReady(work, "empty-dialog", ROXU_EMPTY_DIALOG_EXE, BASELINE_CAPTION));
        panel.push_back(StartToReady(work, "rp-bench", "", ADDRESS_CAPTION));
    }
    const double p = Median(panel), b = Median(baseline);
    std::printf("start-up to a ready dialog, median of %d: roxu-panel %.1f ms, one empty dialog "
                "%.1f ms, ratio %.2f (aim at most 1.3)\n",
                STARTS, p, b, b > 0 ? p / b : 0.0);
}

// Where a click's time goes besides the pause: the message round trip to the panel (a message
// that does nothing), the pause itself as this process sleeps it, and a command's send and
// drain on a link of this process's own to a robot of its own.
void ClickParts(HWND panel) {
    constexpr int ROUNDS = 30;
    std::vector<double> trip, pause, link;
    for (int i = 0; i < ROUNDS; ++i) {
        double start = NowMs();
        Send(panel, WM_NULL);
        trip.push_back(NowMs() - start);
        start = NowMs();
        plat::Sleep(static_cast<std::uint32_t>(COMMAND_PAUSE_MS));
        pause.push_back(NowMs() - start);
    }
    SimRobot robot(CLICK_PARTS_ROBOT);
    CRobotLink own;
    if (robot.Listening() && own.Open(robot.Address(), nullptr)) {
        for (int i = 0; i < ROUNDS; ++i) {
            own.SendString("PLAY:ACTION:STOP_WALK");
            plat::Sleep(static_cast<std::uint32_t>(COMMAND_PAUSE_MS));
            const double start = NowMs();
            own.Drain();
            link.push_back(NowMs() - start);
        }
        own.Close();
    }
    std::printf("button click's parts, medians of %d: message round trip %.2f ms, the pause "
                "slept %.2f ms, drain of the reply %.2f ms\n",
                ROUNDS, Median(trip), Median(pause), Median(link));
}

void ClickAndMemory(const WorkDir& work) {
    SimProcess robot(work, ROBOT);
    PanelProcess program(work, "rp-bench");
    HWND dialog = robot.Listening() && program.Start() ? program.WaitFor(ADDRESS_CAPTION) : nullptr;
    if (!dialog) {
        std::printf("button click: no robot or no address dialog, not measured\n");
        return;
    }
    const char* bytes[] = {"127", "0", "15", "250"};
    for (size_t i = 0; i < BYTE_BOXES.size(); ++i)
        SetText(Item(dialog, BYTE_BOXES[i]), bytes[i]);
    Click(dialog, IDC_CONNECT);
    HWND panel = program.WaitFor(PANEL_CAPTION);
    if (!panel) {
        std::printf("button click: the panel did not open, not measured\n");
        return;
    }
    std::vector<double> clicks;
    for (int round = 0; round < CLICK_ROUNDS; ++round)
        for (int id : testing_support::PANEL_COMMAND_BUTTONS) {
            const double start = NowMs();
            Send(Item(panel, id), BM_CLICK); // returns when the handler has finished
            clicks.push_back(NowMs() - start);
        }
    const double c = Median(clicks);
    std::printf("button click, median of %zu: %.1f ms against the %.0f ms pause, ratio %.3f "
                "(aim at most 1.02)\n",
                clicks.size(), c, COMMAND_PAUSE_MS, c / COMMAND_PAUSE_MS);
    ClickParts(panel);

    // A whole status cycle first, so that every part of the panel has run.
    robot.WaitForCommands(robot.Commands().size() + 6, 10000);
    const SIZE_T panelPeak = PeakMemory(program);
    Click(panel, IDC_QUIT);
    program.WaitExit();

    PanelProcess same(work, "many-controls", ROXU_MANY_CONTROLS_EXE);
    SIZE_T baselinePeak = 0;
    if (same.Start() && same.WaitFor(BASELINE_CAPTION)) {
        ::WaitForInputIdle(same.Handle(), WAIT_MS);
        baselinePeak = PeakMemory(same);
        // The system's own share of a click: a plain push button that does nothing.
        std::vector<double> plain;
        HWND button = Item(same.Find(BASELINE_CAPTION), FIRST_PLAIN_BUTTON);
        for (size_t i = 0; button && i < clicks.size(); ++i) {
            const double start = NowMs();
            Send(button, BM_CLICK);
            plain.push_back(NowMs() - start);
        }
        std::printf("a click of a plain button of a minimal program, median of %zu: %.2f ms\n",
                    plain.size(), Median(plain));
        ::PostMessageA(same.Find(BASELINE_CAPTION), WM_COMMAND, IDCANCEL, 0);
        same.WaitExit();
    }
    std::printf("peak memory with the panel open: %lu KB, a dialog with 37 plain controls %lu KB, "
                "ratio %.2f (aim at most 1.3)\n",
                static_cast<unsigned long>(panelPeak / 1024),
                static_cast<unsigned long>(baselinePeak / 1024),
                baselinePeak ? static_cast<double>(panelPeak) / baselinePeak : 0.0);
}

} // namespace

int main() {
    WorkDir work("bench");
    Startup(work);
    ClickAndMemory(work);
    std::printf("size of roxu-panel.exe: %ld bytes (the empty-dialog program: %ld bytes)\n",
                FileSize(ROXU_PANEL_EXE), FileSize(ROXU_EMPTY_DIALOG_EXE));
    return 0;
}
