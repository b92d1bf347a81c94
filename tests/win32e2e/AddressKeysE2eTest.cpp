// The address dialog's keyboard under wine: the focus, Tab, Enter and Space, and where the
// focus goes after a refused box. These read the program's keyboard focus, which a window of
// any other test taking the activation would clear, so they run one at a time.
#include "tests/win32e2e/PanelRun.h"

#include <gtest/gtest.h>

using namespace e2e;

namespace {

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
        // The refused text is selected whole, ready to be typed over.
        const LRESULT selection = Send(Item(dialog, bad), EM_GETSEL);
        EXPECT_EQ(LOWORD(selection), 0);
        EXPECT_EQ(HIWORD(selection), ItemText(dialog, bad).size());
        // Correct the second box only; the fourth stays bad.
        SetText(Item(dialog, BYTE_BOXES[1]), "0");
        Click(dialog, IDC_CONNECT);
    }
    HWND box = run.WaitMessageBox();
    ASSERT_TRUE(box) << "the fourth box was not reported again";
    ASSERT_TRUE(CloseMessageBox(box));
    run.ExpectEscapeEndsQuietly(dialog, std::nullopt);
}

// ---- Keys -------------------------------------------------------------------------------

TEST(AddressDialog, TabGoesThroughConnectAndTheFourBoxesInOrder) {
    PanelRun run;
    HWND dialog = run.StartToAddressDialog();
    ASSERT_TRUE(dialog);
    ASSERT_TRUE(WaitUntil([&] { return IdOf(run.program.Focus()) == IDC_CONNECT; }));
    for (int next : {BYTE_BOXES[0], BYTE_BOXES[1], BYTE_BOXES[2], BYTE_BOXES[3], IDC_CONNECT}) {
        run.program.KeyToFocus(VK_TAB);
        EXPECT_TRUE(WaitUntil([&] { return IdOf(run.program.Focus()) == next; }))
            << "after Tab the focus is on " << IdOf(run.program.Focus()) << ", expected " << next;
    }
    run.ExpectEscapeEndsQuietly(dialog, std::nullopt);
}

TEST(AddressDialog, ShiftTabGoesBackThroughTheFourBoxesAndConnect) {
    PanelRun run;
    HWND dialog = run.StartToAddressDialog();
    ASSERT_TRUE(dialog);
    ASSERT_TRUE(WaitUntil([&] { return IdOf(run.program.Focus()) == IDC_CONNECT; }));
    for (int next : {BYTE_BOXES[3], BYTE_BOXES[2], BYTE_BOXES[1], BYTE_BOXES[0], IDC_CONNECT}) {
        ASSERT_TRUE(run.program.ShiftTabToFocus());
        EXPECT_TRUE(WaitUntil([&] { return IdOf(run.program.Focus()) == next; }))
            << "after Shift+Tab the focus is on " << IdOf(run.program.Focus()) << ", expected "
            << next;
    }
    run.ExpectEscapeEndsQuietly(dialog, std::nullopt);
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
    ASSERT_TRUE(WaitUntil([&] { return IdOf(run.program.Focus()) == IDC_CONNECT; }));
    while (IdOf(run.program.Focus()) != c.focus) {
        HWND was = run.program.Focus();
        run.program.KeyToFocus(VK_TAB);
        ASSERT_TRUE(WaitUntil([&] { return run.program.Focus() != was; }));
    }
    run.program.KeyToFocus(c.key);
    HWND box = run.WaitMessageBox();
    ASSERT_TRUE(box) << "the key did not act as Connect";
    EXPECT_EQ(ReadMessageBox(box).text, FIELD_MESSAGE);
    ASSERT_TRUE(CloseMessageBox(box));
    run.ExpectEscapeEndsQuietly(dialog, std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, ConnectKey,
    ::testing::Values(ConnectKeyCase{"enter_on_connect", IDC_CONNECT, VK_RETURN},
                      ConnectKeyCase{"space_on_connect", IDC_CONNECT, VK_SPACE},
                      ConnectKeyCase{"enter_in_first", IDC_ADDRESS_BYTE1, VK_RETURN},
                      ConnectKeyCase{"enter_in_second", IDC_ADDRESS_BYTE2, VK_RETURN},
                      ConnectKeyCase{"enter_in_third", IDC_ADDRESS_BYTE3, VK_RETURN},
                      ConnectKeyCase{"enter_in_fourth", IDC_ADDRESS_BYTE4, VK_RETURN}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
