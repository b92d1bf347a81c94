// The start-up flow of the real program under wine: message 8 and when the address is
// remembered, message 9 with a robot that resets, misbehaving robots, and remembered values
// the program cannot use.
#include "tests/win32e2e/PanelRun.h"

#include <gtest/gtest.h>

#include <regex>

using namespace e2e;

namespace {

constexpr const char* EARLIER = "127.0.19.99"; // remembered before the run

// ---- When the address is remembered ------------------------------------------------------

struct OpenCase {
    const char* name;
    const char* address;
    std::vector<std::string> switches; // of the robot; none listens when empty and null
    bool listens;
    bool opens;
    friend std::ostream& operator<<(std::ostream& o, const OpenCase& c) { return o << c.name; }
};

class Remembered : public ::testing::TestWithParam<OpenCase> {};

TEST_P(Remembered, OnlyAfterAPassedModelCheckAndBeforeThePanel) {
    const OpenCase& c = GetParam();
    PanelRun run;
    ASSERT_TRUE(run.settings.WriteString(EARLIER));
    std::optional<SimProcess> robot;
    if (c.listens) {
        robot.emplace(run.work, c.address, c.switches);
        ASSERT_TRUE(robot->Listening());
    }
    HWND dialog = run.StartToAddressDialog();
    ASSERT_TRUE(dialog);
    run.Connect(dialog, BoxesOf(c.address));
    if (c.opens) {
        HWND panel = run.program.WaitFor(PANEL_CAPTION);
        ASSERT_TRUE(panel);
        EXPECT_EQ(run.settings.Read(), std::optional<std::string>(c.address));
        EXPECT_NE(run.Quit(panel), -1);
        return;
    }
    HWND box = run.WaitMessageBox(40000);
    ASSERT_TRUE(box) << "no message 8";
    const MessageBoxSeen seen = ReadMessageBox(box);
    EXPECT_EQ(seen.text, CONNECT_FAILED_MESSAGE);
    EXPECT_TRUE(seen.hasIcon);
    EXPECT_EQ(run.settings.Read(), std::optional<std::string>(EARLIER));
    ASSERT_TRUE(CloseMessageBox(box));
    EXPECT_NE(run.program.WaitExit(), -1);
    EXPECT_FALSE(run.program.Find(PANEL_CAPTION));
    EXPECT_TRUE(run.settings.SettingsKeyExists());
    EXPECT_EQ(run.settings.Read(), std::optional<std::string>(EARLIER));
}

INSTANTIATE_TEST_SUITE_P(
    Robots, Remembered,
    ::testing::Values(OpenCase{"model_7", "127.0.19.3", {}, true, true},
                      OpenCase{"model_5", "127.0.19.4", {"--model", "5"}, true, false},
                      OpenCase{"nobody_listens", "127.0.19.5", {}, false, false},
                      // The fault matrix's silent robot: five unanswered model checks.
                      OpenCase{"silent", "127.0.19.6", {"--silent"}, true, false}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Robots that misbehave once the panel is open ----------------------------------------

TEST(Faults, ResetRobotGivesMessage9PerClickAndThePanelGoesOn) {
    OpenedPanel opened("127.0.19.7", {"--reset-after", "1"});
    ASSERT_TRUE(opened.Ready());
    auto& [run, robot, panel] = opened;
    ASSERT_TRUE(WaitUntil([&] { return robot.Log().find("# reset") != std::string::npos; }));
    for (int button : {IDC_WALK_FORWARD, IDC_STAND}) {
        Click(panel, button);
        HWND box = run.WaitMessageBox();
        ASSERT_TRUE(box) << "no message 9 for button " << button;
        const MessageBoxSeen seen = ReadMessageBox(box);
        EXPECT_EQ(seen.text, SEND_FAILED_MESSAGE);
        EXPECT_TRUE(seen.hasIcon);
        EXPECT_EQ(::GetWindow(box, GW_OWNER), panel) << "message 9 is not owned by the panel";
        ASSERT_TRUE(CloseMessageBox(box));
    }
    // Stand still selected its posture after its failed send.
    EXPECT_TRUE(WaitUntil([&] { return Send(Item(panel, IDC_START_POSTURE), CB_GETCURSEL) == 1; }));
    // Both status questions fail from now on: the status line ends up empty.
    EXPECT_TRUE(WaitUntil([&] { return ItemText(panel, STATUS_FIELDS[0]).empty(); }, 20000))
        << "status line \"" << ItemText(panel, STATUS_FIELDS[0]) << "\"";
    EXPECT_EQ(ItemText(panel, IDC_PINK_BALL), "Pink?");
    EXPECT_NE(run.Quit(panel), -1);
}

struct FaultCase {
    const char* name;
    const char* address;
    std::vector<std::string> switches;
    std::vector<std::string> fields; // patterns of the five status fields after a cycle
    friend std::ostream& operator<<(std::ostream& o, const FaultCase& c) { return o << c.name; }
};

class Fault : public ::testing::TestWithParam<FaultCase> {};

TEST_P(Fault, PanelKeepsWorkingThroughACycle) {
    const FaultCase& c = GetParam();
    OpenedPanel opened(c.address, c.switches);
    ASSERT_TRUE(opened.Ready());
    auto& [run, robot, panel] = opened;
    // The model check, a whole status cycle and the first question of the next.
    ASSERT_TRUE(robot.WaitForCommands(1 + 6 + 1, 40000));
    for (size_t i = 0; i < STATUS_FIELDS.size(); ++i) {
        const std::string shown = ItemText(panel, STATUS_FIELDS[i]);
        EXPECT_TRUE(std::regex_match(shown, std::regex(c.fields[i])))
            << "field " << STATUS_FIELDS[i] << " shows \"" << shown << "\"";
    }
    Click(panel, IDC_WALK_FORWARD);
    EXPECT_TRUE(
        WaitUntil([&] { return robot.Sent() == Commands{"PLAY:ACTION:WALK:0:10000"}; }, 20000));
    EXPECT_FALSE(run.program.Find(run.program.AppName())) << "a message came";
    EXPECT_NE(run.Quit(panel), -1);
}

INSTANTIATE_TEST_SUITE_P(
    Robots, Fault,
    ::testing::Values(
        FaultCase{"garbage",
                  "127.0.19.8",
                  {"--garbage"},
                  {"", "Pink\\?", "Bone\\?", "<distance>", "<distance2>"}},
        FaultCase{"flood",
                  "127.0.19.9",
                  {"--flood", "200000", "--flood-after", "2"},
                  // Each question drains its share of the noise and finds noise or an answer.
                  {"(Power = \\d+%)?( Performing)?", "PINK|Pink\\?|", "BONE|Bone\\?|",
                   "\\d+ mm|<distance>", "\\d+ mm|<distance2>"}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Remembered values the program cannot use --------------------------------------------

enum class Bad { Number, Long, Locked };

struct BadCase {
    const char* name;
    Bad kind;
    const char* address; // of a robot that fails the model check
    friend std::ostream& operator<<(std::ostream& o, const BadCase& c) { return o << c.name; }
};

class BadSetting : public ::testing::TestWithParam<BadCase> {};

TEST_P(BadSetting, OffersTheDefaultSaysNothingAndWritesNothingBeforeAPassedCheck) {
    const BadCase& c = GetParam();
    PanelRun run;
    const std::string longText(100000, '7');
    switch (c.kind) {
    case Bad::Number:
        ASSERT_TRUE(run.settings.WriteNumber(0x7F001314));
        break;
    case Bad::Long:
        ASSERT_TRUE(run.settings.WriteString(longText));
        break;
    case Bad::Locked:
        ASSERT_TRUE(run.settings.Lock());
        break;
    }
    const std::string before = run.settings.Describe();
    SimProcess robot(run.work, c.address, {"--model", "5"});
    ASSERT_TRUE(robot.Listening());
    HWND dialog = run.StartToAddressDialog();
    ASSERT_TRUE(dialog) << "no address dialog";
    EXPECT_FALSE(run.program.Find(run.program.AppName())) << "a message came";
    std::array<std::string, 4> shown;
    for (size_t i = 0; i < shown.size(); ++i)
        shown[i] = ItemText(dialog, BYTE_BOXES[i]);
    EXPECT_EQ(shown, (std::array<std::string, 4>{"10", "0", "1", "100"}));
    // A failed model check leaves the value as it was.
    run.Connect(dialog, BoxesOf(c.address));
    HWND box = run.WaitMessageBox(40000);
    ASSERT_TRUE(box);
    EXPECT_EQ(ReadMessageBox(box).text, CONNECT_FAILED_MESSAGE);
    ASSERT_TRUE(CloseMessageBox(box));
    EXPECT_NE(run.program.WaitExit(), -1);
    EXPECT_EQ(run.settings.Describe(), before);
    if (c.kind == Bad::Long) {
        EXPECT_EQ(run.settings.Read(), std::optional<std::string>(longText));
    }
    run.settings.Clear();
}

INSTANTIATE_TEST_SUITE_P(Values, BadSetting,
                         ::testing::Values(BadCase{"another_type", Bad::Number, "127.0.19.10"},
                                           BadCase{"100000_characters", Bad::Long, "127.0.19.12"},
                                           BadCase{"key_cannot_be_opened", Bad::Locked,
                                                   "127.0.19.13"}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
