// One run of roxu-panel.exe for one test: its own name (so its own settings key), its own
// scratch folder, and the steps every test takes to reach a window of the program.
#include "tests/win32e2e/PanelRun.h"

#include <gtest/gtest.h>

#include "catalogue/Catalogue.h"

#include <algorithm>
#include <cctype>
#include <sstream>

namespace e2e {

std::string TestName() {
    const ::testing::TestInfo* t = ::testing::UnitTest::GetInstance()->current_test_info();
    // A parameterised test is known by its suite and its case; the whole name would make
    // paths longer than Windows allows.
    std::string suite = t->test_suite_name(), test = t->name();
    const size_t instance = suite.find('/'), row = test.rfind('/');
    if (instance != std::string::npos)
        suite = suite.substr(instance + 1);
    if (row != std::string::npos)
        test = test.substr(row + 1);
    std::string name = suite + "-" + test;
    for (char& c : name)
        if (!isalnum(static_cast<unsigned char>(c)))
            c = '-';
    return name;
}

PanelRun::PanelRun(const std::string& suffix)
    : work(TestName() + suffix), settings("rp-" + TestName() + suffix),
      program(work, "rp-" + TestName() + suffix) {
    settings.Clear();
}

HWND PanelRun::StartToAddressDialog(const std::string& arguments) {
    if (!program.Start(arguments))
        return nullptr;
    return program.WaitFor(ADDRESS_CAPTION);
}

void PanelRun::Connect(HWND dialog, const std::array<std::string, 4>& boxes) {
    for (size_t i = 0; i < boxes.size(); ++i)
        SetText(Item(dialog, BYTE_BOXES[i]), boxes[i]);
    Click(dialog, IDC_CONNECT);
}

std::array<std::string, 4> PanelRun::Boxes(HWND dialog) const {
    std::array<std::string, 4> shown;
    for (size_t i = 0; i < shown.size(); ++i)
        shown[i] = ItemText(dialog, BYTE_BOXES[i]);
    return shown;
}

HWND PanelRun::OpenPanel(const std::string& address) {
    HWND dialog = StartToAddressDialog();
    if (!dialog)
        return nullptr;
    Connect(dialog, BoxesOf(address));
    return program.WaitFor(PANEL_CAPTION);
}

HWND PanelRun::WaitMessageBox(DWORD limitMs) const {
    return program.WaitFor(program.AppName(), limitMs);
}

HWND PanelRun::FindNotice() const {
    // Read without asking the program, which is busy while the notice stands.
    for (HWND w : program.TopWindows()) {
        if ((::GetWindowLongA(w, GWL_STYLE) & WS_CAPTION) == WS_CAPTION)
            continue;
        for (HWND c : Children(w))
            if (StoredText(c) == NOTICE_TEXT)
                return w;
    }
    return nullptr;
}

void PanelRun::ExpectEscapeEndsQuietly(HWND dialog, const std::optional<std::string>& before) {
    Key(dialog, VK_ESCAPE);
    EXPECT_TRUE(program.WaitGone(dialog));
    EXPECT_NE(program.WaitExit(), -1) << "the program did not end after Escape";
    EXPECT_TRUE(settings.SettingsKeyExists()) << "the keys down to Settings must exist";
    EXPECT_EQ(settings.Read(), before);
}

long PanelRun::Quit(HWND panel) {
    Click(panel, IDC_QUIT);
    return program.WaitExit();
}

int Selected(HWND panel) {
    return static_cast<int>(Send(Item(panel, IDC_START_POSTURE), CB_GETCURSEL));
}
int ListCount(HWND panel) {
    return static_cast<int>(Send(Item(panel, IDC_ACTION_LIST), LB_GETCOUNT));
}
int ListCurrent(HWND panel) {
    return static_cast<int>(Send(Item(panel, IDC_ACTION_LIST), LB_GETCURSEL));
}
// The catalogue row of item i of the action list, which the list carries with the item.
int RowOf(HWND panel, int i) {
    return static_cast<int>(Send(Item(panel, IDC_ACTION_LIST), LB_GETITEMDATA, i));
}
// The number of catalogue rows that start in posture p: what the list must hold for it.
int RowsFrom(int p) {
    int n = 0;
    for (int i = 0; i < ACTION_COUNT; ++i)
        n += GetAction(i).fromPosture == p;
    return n;
}
// The program has handled every input posted before: a click on Run has reached the robot.
bool Settled(const SimProcess& robot, HWND panel) {
    auto runs = [&] {
        const Commands sent = robot.Sent();
        return std::count(sent.begin(), sent.end(), "RUN");
    };
    const auto before = runs();
    Click(panel, IDC_PROGRAM_RUN);
    return WaitUntil([&] { return runs() > before; });
}
// Waits for the n-th command (counted from 1) to arrive; its text or "" if it did not come.
std::string WaitSent(const SimProcess& robot, size_t n) {
    WaitUntil([&] { return robot.Sent().size() >= n; });
    const Commands sent = robot.Sent();
    return sent.size() >= n ? sent[n - 1] : "";
}

OpenedPanel::OpenedPanel(const std::string& address, const std::vector<std::string>& switches)
    : robot(run.work, address, switches) {
    if (robot.Listening())
        panel = run.OpenPanel(address);
}

std::array<std::string, 4> BoxesOf(const std::string& address) {
    std::array<std::string, 4> boxes;
    std::istringstream in(address);
    for (std::string& b : boxes)
        std::getline(in, b, '.');
    return boxes;
}

} // namespace e2e
