// The address dialog of the real program under wine: what it offers from the remembered
// address, its field rules and message, its close box, the switch, and what it leaves in the
// registry.
#include "tests/win32e2e/PanelRun.h"

#include <gtest/gtest.h>

#include <optional>

using namespace e2e;

namespace {

using Boxes = std::array<std::string, 4>;
// The boxes expected whenever nothing is remembered or the remembered text does not parse as an
// address.
const Boxes DEFAULT_ADDRESS = {"10", "0", "1", "100"};

// ---- What the dialog offers -------------------------------------------------------------

struct OfferedCase {
    const char* name;
    // With nullopt nothing is written before the program starts, which is a different case from a
    // stored empty string.
    std::optional<std::string> stored;
    Boxes shown;
    // Lets a failing test print the case by its name.
    friend std::ostream& operator<<(std::ostream& o, const OfferedCase& c) { return o << c.name; }
};

class Offered : public ::testing::TestWithParam<OfferedCase> {};

TEST_P(Offered, BoxesShowTheRememberedAddress) {
    const OfferedCase& c = GetParam();
    PanelRun run;
    if (c.stored) {
        ASSERT_TRUE(run.settings.WriteString(*c.stored));
    }
    HWND dialog = run.StartToAddressDialog();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(run.Boxes(dialog), c.shown);
    run.ExpectEscapeEndsQuietly(dialog, c.stored);
}

// Only the low eight bits of a number are kept: 300 is 256 + 44, so the first box shows 44. Text
// after the fourth number is ignored, but fewer than four numbers or a blank before a dot drops
// the whole address, and all four boxes show the default.
INSTANTIATE_TEST_SUITE_P(
    Stored, Offered,
    ::testing::Values(OfferedCase{"none", std::nullopt, DEFAULT_ADDRESS},
                      OfferedCase{"address", "192.168.0.7", {"192", "168", "0", "7"}},
                      OfferedCase{"three_numbers", "1.2.3", DEFAULT_ADDRESS},
                      OfferedCase{"empty", "", DEFAULT_ADDRESS},
                      OfferedCase{"letters", "abc", DEFAULT_ADDRESS},
                      OfferedCase{"low_eight_bits", "300.1.2.3", {"44", "1", "2", "3"}},
                      OfferedCase{"text_after", "10.0.1.7 and more", {"10", "0", "1", "7"}},
                      OfferedCase{"blank_before_dot", "10 .0.1.7", DEFAULT_ADDRESS}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Field rules ------------------------------------------------------------------------

// A refused text goes into the second box; an accepted one into the fourth, of an address
// where a robot listens, so that acceptance shows as the remembered address.
struct FieldCase {
    const char* name;
    const char* text;
    const char* accepted; // the address remembered after Connect, or null when refused
    friend std::ostream& operator<<(std::ostream& o, const FieldCase& c) { return o << c.name; }
};

class FieldRule : public ::testing::TestWithParam<FieldCase> {};

// An accepted text is proved by the address that ends up remembered, a refused one by the message
// box and a dialog that stays open.
TEST_P(FieldRule, RefusedWithTheMessageOrAcceptedAsTheNumber) {
    const FieldCase& c = GetParam();
    PanelRun run;
    HWND dialog = run.StartToAddressDialog();
    ASSERT_TRUE(dialog);
    if (c.accepted) {
        // The robot has to listen before Connect is pressed, since the address is remembered only
        // once a robot has answered the model check.
        SimProcess robot(run.work, c.accepted);
        ASSERT_TRUE(robot.Listening());
        Boxes boxes = BoxesOf(c.accepted);
        boxes[3] = c.text;
        run.Connect(dialog, boxes);
        HWND panel = run.program.WaitFor(PANEL_CAPTION);
        ASSERT_TRUE(panel) << "no panel after Connect with \"" << c.text << "\"";
        EXPECT_EQ(run.settings.Read(), std::optional<std::string>(c.accepted));
        EXPECT_NE(run.Quit(panel), -1);
        return;
    }
    // The other three boxes hold valid numbers, so the message can only come from the second. No
    // robot is needed, because a refused box stops the program before it connects.
    run.Connect(dialog, {"127", c.text, "15", "1"});
    HWND box = run.WaitMessageBox();
    ASSERT_TRUE(box) << "no message for \"" << c.text << "\"";
    const MessageBoxSeen seen = ReadMessageBox(box);
    EXPECT_EQ(seen.text, FIELD_MESSAGE);
    EXPECT_TRUE(seen.hasIcon);
    EXPECT_EQ(seen.buttons, std::vector<std::string>{"OK"});
    ASSERT_TRUE(CloseMessageBox(box));
    EXPECT_TRUE(::IsWindowVisible(dialog));
    // No address was stored before this run, and a refusal must not leave one behind.
    run.ExpectEscapeEndsQuietly(dialog, std::nullopt);
}

// 255 and 256 stand on either side of the upper limit. 4294967303 is 2^32 + 7, which would pass as
// 7 if the number were cut to 32 bits before the range check. Empty and blank boxes are refused
// and do not count as 0. The two accepted texts that mean 7 use different addresses, so their
// robots do not share one.
INSTANTIATE_TEST_SUITE_P(
    Boxes, FieldRule,
    ::testing::Values(FieldCase{"seven_between_blanks_and_tabs", " \t7 \t", "127.0.16.7"},
                      FieldCase{"leading_zeros", "007", "127.0.17.7"},
                      FieldCase{"zero", "0", "127.0.16.0"}, FieldCase{"255", "255", "127.0.16.255"},
                      FieldCase{"plus_sign", "+8", "127.0.16.8"}, FieldCase{"256", "256", nullptr},
                      FieldCase{"minus_one", "-1", nullptr}, FieldCase{"fraction", "1.5", nullptr},
                      FieldCase{"letter_after", "12a", nullptr}, FieldCase{"empty", "", nullptr},
                      FieldCase{"blanks_only", "  ", nullptr},
                      FieldCase{"plus_alone", "+", nullptr},
                      FieldCase{"two_numbers", "1 2", nullptr},
                      FieldCase{"twelve_digits", "123456789012", nullptr},
                      FieldCase{"wraps_to_seven", "4294967303", nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AddressDialog, CloseBoxEndsQuietlyAndEscapeAfterARefusalToo) {
    // Each pass has a PanelRun of its own, and in both the address stored beforehand must survive
    // the way out.
    for (bool refuseFirst : {false, true}) {
        SCOPED_TRACE(refuseFirst ? "Escape after a refused box" : "close box");
        PanelRun run(refuseFirst ? "-refused" : "-close");
        ASSERT_TRUE(run.settings.WriteString("127.0.15.3"));
        HWND dialog = run.StartToAddressDialog();
        ASSERT_TRUE(dialog);
        EXPECT_TRUE(::GetWindowLongA(dialog, GWL_STYLE) & WS_SYSMENU) << "no close box";
        // The close command is posted, so the test does not wait inside the program's handler;
        // WaitExit then waits for the process to end.
        if (!refuseFirst) {
            ::PostMessageA(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
            EXPECT_NE(run.program.WaitExit(), -1);
            EXPECT_EQ(run.settings.Read(), std::optional<std::string>("127.0.15.3"));
            continue;
        }
        // The fourth box is out of range, so the message has to be closed before Escape can reach
        // the dialog.
        run.Connect(dialog, {"127", "0", "15", "-3"});
        HWND box = run.WaitMessageBox();
        ASSERT_TRUE(box);
        ASSERT_TRUE(CloseMessageBox(box));
        run.ExpectEscapeEndsQuietly(dialog, "127.0.15.3");
    }
}

// ---- The switch -------------------------------------------------------------------------

struct FrenchCase {
    const char* name;
    const char* arguments;
    bool message;
    friend std::ostream& operator<<(std::ostream& o, const FrenchCase& c) { return o << c.name; }
};

class French : public ::testing::TestWithParam<FrenchCase> {};

// The program is started directly here, because with the switch a message box comes before the
// address dialog.
TEST_P(French, MessageBeforeTheDialogOnlyForTheExactSwitch) {
    const FrenchCase& c = GetParam();
    PanelRun run;
    ASSERT_TRUE(run.program.Start(c.arguments));
    if (c.message) {
        HWND box = run.WaitMessageBox();
        ASSERT_TRUE(box);
        EXPECT_EQ(ReadMessageBox(box).text, FRENCH_MESSAGE);
        // This has to be checked while the message box is still open; once it is closed the dialog
        // is expected to appear.
        EXPECT_FALSE(run.program.Find(ADDRESS_CAPTION)) << "the dialog came before the message";
        ASSERT_TRUE(CloseMessageBox(box));
    }
    HWND dialog = run.program.WaitFor(ADDRESS_CAPTION);
    ASSERT_TRUE(dialog);
    // Message boxes carry the program's name as their caption, so finding no such window means
    // that none came without the switch, and that no second one followed with it.
    EXPECT_FALSE(run.program.Find(run.program.AppName())) << "an unexpected message";
    run.ExpectEscapeEndsQuietly(dialog, std::nullopt);
}

// The switch is matched as a case-sensitive piece of the command line: "x-frenchy" contains
// "-french" and counts, while "-FRENCH" and "/french" do not.
INSTANTIATE_TEST_SUITE_P(Switch, French,
                         ::testing::Values(FrenchCase{"exact", "-french", true},
                                           FrenchCase{"inside_a_word", "x-frenchy", true},
                                           FrenchCase{"after_another", "-v -french", true},
                                           FrenchCase{"upper_case", "-FRENCH", false},
                                           FrenchCase{"slash", "/french", false}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
