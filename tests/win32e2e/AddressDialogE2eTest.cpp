// The address dialog of the real program under wine: what it offers from the remembered
// address, its field rules and message, its keys, and what it leaves in the registry.
#include "tests/win32e2e/PanelRun.h"

#include <gtest/gtest.h>

#include <optional>

using namespace e2e;

namespace {

using Boxes = std::array<std::string, 4>;
const Boxes DEFAULT_ADDRESS = {"10", "0", "1", "100"};

// Ends the address dialog with Escape and checks that the program ends and nothing was written.
void EscapeAndExpectNothingWritten(PanelRun& run, HWND dialog,
                                   const std::optional<std::string>& before) {
    run.program.KeyToFocus(VK_ESCAPE);
    EXPECT_TRUE(run.program.WaitGone(dialog));
    EXPECT_NE(run.program.WaitExit(), -1) << "the program did not end after Escape";
    EXPECT_TRUE(run.settings.SettingsKeyExists()) << "the keys down to Settings must exist";
    EXPECT_EQ(run.settings.Read(), before);
}

// ---- What the dialog offers -------------------------------------------------------------

struct OfferedCase {
    const char* name;
    std::optional<std::string> stored;
    Boxes shown;
    friend std::ostream& operator<<(std::ostream& o, const OfferedCase& c) { return o << c.name; }
};

class Offered : public ::testing::TestWithParam<OfferedCase> {};

TEST_P(Offered, BoxesShowTheRememberedAddressAndConnectHasTheFocus) {
    const OfferedCase& c = GetParam();
    PanelRun run;
    if (c.stored) {
        ASSERT_TRUE(run.settings.WriteString(*c.stored));
    }
    HWND dialog = run.StartToAddressDialog();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(run.Boxes(dialog), c.shown);
    EXPECT_TRUE(WaitUntil([&] { return IdOf(run.program.Focus()) == CONNECT; }))
        << "focus on " << IdOf(run.program.Focus());
    EscapeAndExpectNothingWritten(run, dialog, c.stored);
}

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

TEST_P(FieldRule, RefusedWithTheMessageOrAcceptedAsTheNumber) {
    const FieldCase& c = GetParam();
    PanelRun run;
    HWND dialog = run.StartToAddressDialog();
    ASSERT_TRUE(dialog);
    if (c.accepted) {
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
    run.Connect(dialog, {"127", c.text, "15", "1"});
    HWND box = run.WaitMessageBox();
    ASSERT_TRUE(box) << "no message for \"" << c.text << "\"";
    const MessageBoxSeen seen = ReadMessageBox(box);
    EXPECT_EQ(seen.text, FIELD_MESSAGE);
    EXPECT_TRUE(seen.hasIcon);
    EXPECT_EQ(seen.buttons, std::vector<std::string>{"OK"});
    ASSERT_TRUE(CloseMessageBox(box));
    // The refused box has the focus with its whole text selected.
    HWND refused = Item(dialog, BYTE_BOXES[1]);
    EXPECT_TRUE(WaitUntil([&] { return run.program.Focus() == refused; }))
        << "focus on " << IdOf(run.program.Focus());
    const LRESULT selection = Send(refused, EM_GETSEL);
    EXPECT_EQ(LOWORD(selection), 0);
    EXPECT_EQ(HIWORD(selection), std::string(c.text).size());
    EscapeAndExpectNothingWritten(run, dialog, std::nullopt);
}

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

TEST(AddressDialog, OnlyTheFirstBadBoxIsReportedThenTheNext) {
    PanelRun run;
    HWND dialog = run.StartToAddressDialog();
    ASSERT_TRUE(dialog);
    run.Connect(dialog, {"127", "x", "15", "999"});
    for (int bad : {BYTE_BOXES[1], BYTE_BOXES[3]}) {
        HWND box = run.WaitMessageBox();
        ASSERT_TRUE(box) << "box " << bad << " was not reported";
        ASSERT_TRUE(CloseMessageBox(box));
        EXPECT_TRUE(WaitUntil([&] { return IdOf(run.program.Focus()) == bad; }))
            << "focus on " << IdOf(run.program.Focus()) << ", expected " << bad;
        // Correct the second box only; the fourth stays bad.
        SetText(Item(dialog, BYTE_BOXES[1]), "0");
        Click(dialog, CONNECT);
    }
    HWND box = run.WaitMessageBox();
    ASSERT_TRUE(box) << "the fourth box was not reported again";
    ASSERT_TRUE(CloseMessageBox(box));
    EscapeAndExpectNothingWritten(run, dialog, std::nullopt);
}

// ---- Keys -------------------------------------------------------------------------------

TEST(AddressDialog, TabGoesThroughConnectAndTheFourBoxesInOrder) {
    PanelRun run;
    HWND dialog = run.StartToAddressDialog();
    ASSERT_TRUE(dialog);
    ASSERT_TRUE(WaitUntil([&] { return IdOf(run.program.Focus()) == CONNECT; }));
    for (int next : {BYTE_BOXES[0], BYTE_BOXES[1], BYTE_BOXES[2], BYTE_BOXES[3], CONNECT}) {
        run.program.KeyToFocus(VK_TAB);
        EXPECT_TRUE(WaitUntil([&] { return IdOf(run.program.Focus()) == next; }, 3000))
            << "after Tab the focus is on " << IdOf(run.program.Focus()) << ", expected " << next;
    }
    EscapeAndExpectNothingWritten(run, dialog, std::nullopt);
}

// Enter anywhere and Space on Connect act as Connect: with a bad first box, the message comes.
struct ConnectKeyCase {
    const char* name;
    int focus; // the control that has the focus when the key comes
    UINT key;
    friend std::ostream& operator<<(std::ostream& o, const ConnectKeyCase& c) {
        return o << c.name;
    }
};

class ConnectKey : public ::testing::TestWithParam<ConnectKeyCase> {};

TEST_P(ConnectKey, ActsAsConnect) {
    const ConnectKeyCase& c = GetParam();
    PanelRun run;
    HWND dialog = run.StartToAddressDialog();
    ASSERT_TRUE(dialog);
    SetText(Item(dialog, BYTE_BOXES[0]), "256");
    ASSERT_TRUE(WaitUntil([&] { return IdOf(run.program.Focus()) == CONNECT; }));
    while (IdOf(run.program.Focus()) != c.focus) {
        run.program.KeyToFocus(VK_TAB);
        HWND was = run.program.Focus();
        ASSERT_TRUE(WaitUntil([&] { return run.program.Focus() != was; }, 3000));
    }
    run.program.KeyToFocus(c.key);
    HWND box = run.WaitMessageBox();
    ASSERT_TRUE(box) << "the key did not act as Connect";
    EXPECT_EQ(ReadMessageBox(box).text, FIELD_MESSAGE);
    ASSERT_TRUE(CloseMessageBox(box));
    EscapeAndExpectNothingWritten(run, dialog, std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Keys, ConnectKey,
                         ::testing::Values(ConnectKeyCase{"enter_on_connect", CONNECT, VK_RETURN},
                                           ConnectKeyCase{"space_on_connect", CONNECT, VK_SPACE},
                                           ConnectKeyCase{"enter_in_first", 1014, VK_RETURN},
                                           ConnectKeyCase{"enter_in_second", 1015, VK_RETURN},
                                           ConnectKeyCase{"enter_in_third", 1016, VK_RETURN},
                                           ConnectKeyCase{"enter_in_fourth", 1017, VK_RETURN}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(AddressDialog, CloseBoxEndsQuietlyAndEscapeAfterARefusalToo) {
    for (bool refuseFirst : {false, true}) {
        SCOPED_TRACE(refuseFirst ? "Escape after a refused box" : "close box");
        PanelRun run(refuseFirst ? "-refused" : "-close");
        ASSERT_TRUE(run.settings.WriteString("127.0.15.3"));
        HWND dialog = run.StartToAddressDialog();
        ASSERT_TRUE(dialog);
        EXPECT_TRUE(::GetWindowLongA(dialog, GWL_STYLE) & WS_SYSMENU) << "no close box";
        if (!refuseFirst) {
            ::PostMessageA(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
            EXPECT_NE(run.program.WaitExit(), -1);
            EXPECT_EQ(run.settings.Read(), std::optional<std::string>("127.0.15.3"));
            continue;
        }
        run.Connect(dialog, {"127", "0", "15", "-3"});
        HWND box = run.WaitMessageBox();
        ASSERT_TRUE(box);
        ASSERT_TRUE(CloseMessageBox(box));
        EscapeAndExpectNothingWritten(run, dialog, "127.0.15.3");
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

TEST_P(French, MessageBeforeTheDialogOnlyForTheExactSwitch) {
    const FrenchCase& c = GetParam();
    PanelRun run;
    ASSERT_TRUE(run.program.Start(c.arguments));
    if (c.message) {
        HWND box = run.WaitMessageBox();
        ASSERT_TRUE(box);
        EXPECT_EQ(ReadMessageBox(box).text, FRENCH_MESSAGE);
        EXPECT_FALSE(run.program.Find(ADDRESS_CAPTION)) << "the dialog came before the message";
        ASSERT_TRUE(CloseMessageBox(box));
    }
    HWND dialog = run.program.WaitFor(ADDRESS_CAPTION);
    ASSERT_TRUE(dialog);
    EXPECT_FALSE(run.program.Find(run.program.AppName())) << "an unexpected message";
    EscapeAndExpectNothingWritten(run, dialog, std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Switch, French,
                         ::testing::Values(FrenchCase{"exact", "-french", true},
                                           FrenchCase{"inside_a_word", "x-frenchy", true},
                                           FrenchCase{"after_another", "-v -french", true},
                                           FrenchCase{"upper_case", "-FRENCH", false},
                                           FrenchCase{"slash", "/french", false}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
