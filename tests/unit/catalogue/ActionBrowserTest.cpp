// The action browser against in-memory controls: what it lists, plays and where it moves.
#include "catalogue/ActionBrowser.h"

#include "platform/CompareItemTexts.h"
#include "tests/support/FakeListControls.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace {

std::string Prefixed(const std::string& name) {
    return POS_CHANGE_PREFIX + name;
}
bool IsPrefixed(const std::string& text) {
    return text.rfind(POS_CHANGE_PREFIX, 0) == 0;
}
std::string PlayCommand(const std::string& name) {
    return "PLAY ACTION " + name;
}

// gtest builds a new fixture for each test, so controls, log and browser start afresh. Nothing
// here connects the fakes' selection changes to the browser; the helpers below select first and
// then call the browser method that answers the notice.
class ActionBrowserTest : public ::testing::Test {
protected:
    void SetUp() override { browser.FillPostureList(); }

    // What the panel does on the box's and the list's user-made change notices.
    void UserChoosesPosture(int posture) {
        box.UserSelects(posture);
        browser.RefillActionList();
    }
    void UserChoosesItem(int position) {
        list.UserSelects(position);
        browser.PlaySelectedAction();
    }
    void UserChoosesItem(const std::string& text) {
        const int position = list.Find(text);
        // A failed ASSERT leaves this helper only, so the calling test runs on, with nothing
        // played for the missing text.
        ASSERT_GE(position, 0) << text;
        UserChoosesItem(position);
    }
    int Prefixes() const {
        int n = 0;
        for (int i = 0; i < list.Count(); ++i)
            n += IsPrefixed(list.Text(i));
        return n;
    }

    // The order of these members matters: box and list are built from log, and browser from box
    // and list, so each must be declared after what it uses.
    CallLog log;
    FakePostureBox box{log};
    FakeActionList list{log};
    std::vector<std::string> sent;
    bool sendFails = false;
    int failedSends = 0;
    ActionBrowser<FakePostureBox, FakeActionList> browser{
        box, list, [this](const char* text) {
            // The attempt is logged before the outcome is decided, so the log shows failed sends
            // too, while sent holds the successful ones and failedSends counts the rest.
            log.push_back(std::string("send ") + text);
            if (sendFails)
                ++failedSends; // as the real sender would: report it, then return all the same
            else
                sent.push_back(text);
        }};
};

TEST_F(ActionBrowserTest, OpensWithAllPosturesAndNothingSelected) {
    ASSERT_EQ(box.Count(), POSTURE_COUNT);
    ASSERT_EQ(log.size(), static_cast<std::size_t>(POSTURE_COUNT));
    for (int i = 0; i < POSTURE_COUNT; ++i) {
        EXPECT_EQ(box.Text(i), GetPostureName(i));
        EXPECT_EQ(log[i], std::string("box.AddString ") + GetPostureName(i));
    }
    EXPECT_EQ(box.Current(), -1);
    EXPECT_EQ(list.Count(), 0);
    browser.RefillActionList(); // no selection matches no row
    EXPECT_EQ(list.Count(), 0);
    EXPECT_TRUE(sent.empty());
}

TEST_F(ActionBrowserTest, EveryPostureListsExactlyItsRowsInOrder) {
    for (int p = 0; p < POSTURE_COUNT; ++p) {
        SCOPED_TRACE(GetPostureName(p));
        UserChoosesPosture(p);
        // Rows are compared by table index, not by text, because names repeat. expected holds each
        // index once, so a row listed twice makes the multisets differ, where plain sets would
        // hide it.
        std::multiset<int> expected, listed;
        for (int i = 0; i < ACTION_COUNT; ++i)
            if (GetAction(i).fromPosture == p)
                expected.insert(i);
        for (int k = 0; k < list.Count(); ++k) {
            const int row = static_cast<int>(list.Data(k));
            ASSERT_GE(row, 0);
            ASSERT_LT(row, ACTION_COUNT);
            listed.insert(row);
            const ActionEntry& entry = GetAction(row);
            EXPECT_EQ(list.Text(k), entry.toPosture != p ? Prefixed(entry.name) : entry.name);
            if (k > 0) {
                EXPECT_LE(CompareItemTexts(list.Text(k - 1).c_str(), list.Text(k).c_str()), 0);
            }
        }
        EXPECT_EQ(listed, expected);
        EXPECT_EQ(list.Current(), -1);
    }
    EXPECT_TRUE(sent.empty());
}

TEST_F(ActionBrowserTest, ItemCountsAndPrefixesPerPosture) {
    struct Case {
        int posture;
        int items;
        int prefixed;
    };
    std::vector<Case> cases = {
        {POSTURE_ANY, 360, 0},  {POSTURE_STAND, 87, 0},  {POSTURE_SIT, 57, 6},
        {POSTURE_SLEEP, 61, 6}, {POSTURE_STANDB, 10, 9}, {POSTURE_STANDF, 7, 0},
    };
    // Postures SITH1 to SLEEPH6, indices 35 to 48, are ends of actions but start none, so their
    // lists stay empty. The loop relies on these indices being contiguous.
    for (int p = POSTURE_SITH1; p <= POSTURE_SLEEPH6; ++p)
        cases.push_back({p, 0, 0});
    for (const Case& c : cases) {
        SCOPED_TRACE(GetPostureName(c.posture));
        UserChoosesPosture(c.posture);
        EXPECT_EQ(list.Count(), c.items);
        EXPECT_EQ(Prefixes(), c.prefixed);
        // Prefixed items sort ahead of the others: for STANDB with 10 items, places 0 to 8 must
        // have the prefix and, as the total is 9, place 9 cannot.
        for (int k = 0; k < c.prefixed; ++k)
            EXPECT_TRUE(IsPrefixed(list.Text(k))) << k;
    }
}

// In STANDF one name stands twice because two rows have it. In SLEEPG1 the E_ name comes last,
// behind four L_ names, because those carry the prefix and prefixed items come first.
TEST_F(ActionBrowserTest, ExampleOrders) {
    UserChoosesPosture(POSTURE_STANDF);
    EXPECT_EQ(list.Texts(), (std::vector<std::string>{
                                "E_CLINIC.M_CHECK.S_MRKICK.standf",
                                "E_CLINIC.M_CHECK.S_MRKICK.standf",
                                "L_CHGPOS.M_STAND.S_NORMAL.standf",
                                "L_CONTACT.M_FLEFT.S_MRKICK",
                                "L_CONTACT.M_FRIGHT.S_MRKICK",
                                "L_CONTACT.M_LEFT.S_MRKICK",
                                "L_CONTACT.M_RIGHT.S_MRKICK",
                            }));
    UserChoosesPosture(POSTURE_SLEEPG1);
    EXPECT_EQ(list.Texts(), (std::vector<std::string>{
                                Prefixed("L_PHYSI.M_SLEEPY.S_LEFTRIGHT.sleepg1"),
                                Prefixed("L_PHYSI.M_WAKEUP.S_QUICK.sleepg1"),
                                Prefixed("L_PHYSI.M_WAKEUP.S_SLOW.sleepg1"),
                                Prefixed("L_PHYSI.M_WAKEUP.S_STRETCH.sleepg1"),
                                "E_MOVEPOS.M_LIE.S_SLEEPG1",
                            }));
}

// The browser gets no result from the sender, so it cannot tell a failed send and must move on
// either way. Both passes start again from STANDB, because the play leaves the box at STANDF.
TEST_F(ActionBrowserTest, ActionEndingElsewhereMovesOnEvenWhenTheSendFails) {
    for (const bool fails : {false, true}) {
        SCOPED_TRACE(fails ? "send fails" : "send succeeds");
        sendFails = fails;
        sent.clear();
        UserChoosesPosture(POSTURE_STANDB);
        ASSERT_EQ(list.Count(), 10);
        EXPECT_EQ(list.Text(0), Prefixed("L_CONTACT.M_FLEFT.S_PICKUP.standb"));
        EXPECT_EQ(list.Text(8), Prefixed("L_CONTACT.M_FRONT.S_PICKUPNEAR.standb"));
        EXPECT_EQ(list.Text(9), "E_MOVEPOS.M_STAND.S_STANDB");

        UserChoosesItem(Prefixed("L_CONTACT.M_FRONT.S_PICKUP.standb"));
        if (!fails) {
            EXPECT_EQ(sent,
                      (std::vector<std::string>{PlayCommand("L_CONTACT.M_FRONT.S_PICKUP.standb")}));
        }
        EXPECT_EQ(box.Current(), POSTURE_STANDF);
        EXPECT_EQ(list.Count(), 7);
        EXPECT_EQ(Prefixes(), 0);
        EXPECT_EQ(list.Current(), -1);
    }
    EXPECT_EQ(failedSends, 1);
}

TEST_F(ActionBrowserTest, ActionEndingInTheSamePostureKeepsTheList) {
    UserChoosesPosture(POSTURE_STANDB);
    const std::vector<std::string> before = list.Texts();
    log.clear();
    UserChoosesItem("E_MOVEPOS.M_STAND.S_STANDB");
    EXPECT_EQ(sent, (std::vector<std::string>{PlayCommand("E_MOVEPOS.M_STAND.S_STANDB")}));
    EXPECT_EQ(box.Current(), POSTURE_STANDB);
    EXPECT_EQ(list.Texts(), before);
    // Place 9 is the last of STANDB's ten items. It stays current, which a refill would have
    // undone.
    EXPECT_EQ(list.Current(), 9);
    // The exact log shows the box being read to compare postures and then left alone: no SetCurSel
    // and no ResetContent follow.
    EXPECT_EQ(log, (CallLog{"list.GetCurSel", "list.GetItemData 9",
                            "send " + PlayCommand("E_MOVEPOS.M_STAND.S_STANDB"), "box.GetCurSel"}));
}

TEST_F(ActionBrowserTest, PlayThatMovesCallsInOrder) {
    UserChoosesPosture(POSTURE_STANDB);
    const int position = list.Find(Prefixed("L_CONTACT.M_FRONT.S_PICKUP.standb"));
    const int row = static_cast<int>(list.Data(position));
    log.clear();
    UserChoosesItem(position);
    ASSERT_GE(log.size(), 7u);
    const CallLog head(log.begin(), log.begin() + 7);
    // The play reads the item's row before anything is reset, sends, and compares the row's end
    // posture with the box. STANDF is index 5, hence SetCurSel 5. The second GetCurSel belongs to
    // the refill, which reads the new posture before emptying the list.
    EXPECT_EQ(head, (CallLog{"list.GetCurSel", "list.GetItemData " + std::to_string(position),
                             "send " + PlayCommand(GetAction(row).name), "box.GetCurSel",
                             "box.SetCurSel 5", "box.GetCurSel", "list.ResetContent"}));
    // Then, for each of STANDF's rows, the insertion and the row index at its returned place.
    ASSERT_EQ(log.size(), 7u + 2 * 7);
    for (std::size_t k = 7; k < log.size(); k += 2) {
        EXPECT_EQ(log[k].rfind("list.AddString ", 0), 0u) << log[k];
        EXPECT_EQ(log[k + 1].rfind("list.SetItemData ", 0), 0u) << log[k + 1];
    }
}

// However the list is refilled, its painting is held while the items go in, and it is painted
// once afterwards.
TEST_F(ActionBrowserTest, EveryRefillHoldsTheListsPaintingAndRepaintsItOnce) {
    // The third way needs an item that STANDB's list holds, so the loop goes back to STANDB after
    // every way.
    const struct {
        const char* way;
        std::function<void()> refill;
    } ways[] = {
        {"the user's posture", [&] { UserChoosesPosture(POSTURE_ANY); }},
        {"a posture button", [&] { browser.SelectPosture(POSTURE_STAND); }},
        {"an action ending elsewhere",
         [&] { UserChoosesItem(Prefixed("L_CONTACT.M_FRONT.S_PICKUP.standb")); }},
    };
    UserChoosesPosture(POSTURE_STANDB);
    int repaints = list.Repaints();
    for (const auto& w : ways) {
        w.refill();
        EXPECT_GT(list.Count(), 0) << w.way;
        EXPECT_EQ(list.ChangesWhilePainting(), 0) << w.way;
        EXPECT_TRUE(list.Painting()) << w.way;
        // The count rises twice per round, once for the refill under test and once for the return
        // to STANDB. From a start of r, the three ways are checked at r + 1, r + 3 and r + 5.
        EXPECT_EQ(list.Repaints(), ++repaints) << w.way;
        UserChoosesPosture(POSTURE_STANDB);
        ++repaints;
    }
}

TEST_F(ActionBrowserTest, SleepG1AndSleepG3LeadIntoEachOther) {
    UserChoosesPosture(POSTURE_SLEEPG1);
    UserChoosesItem(Prefixed("L_PHYSI.M_SLEEPY.S_LEFTRIGHT.sleepg1"));
    EXPECT_EQ(box.Current(), POSTURE_SLEEPG3);
    // This choice works only if the first play has refilled the list, since the text ending in
    // sleepg3 belongs to a row that starts in SLEEPG3.
    UserChoosesItem(Prefixed("L_PHYSI.M_SLEEPY.S_LEFTRIGHT.sleepg3"));
    EXPECT_EQ(box.Current(), POSTURE_SLEEPG1);
    EXPECT_EQ(list.Count(), 5);
    EXPECT_EQ(sent,
              (std::vector<std::string>{PlayCommand("L_PHYSI.M_SLEEPY.S_LEFTRIGHT.sleepg1"),
                                        PlayCommand("L_PHYSI.M_SLEEPY.S_LEFTRIGHT.sleepg3")}));
}

TEST_F(ActionBrowserTest, RepeatedRowsAreSeparateItems) {
    UserChoosesPosture(POSTURE_STAND);
    std::set<std::uintptr_t> rows;
    for (int k = 0; k < list.Count(); ++k) {
        if (list.Text(k) != "L_FDSP.M_COMFORT.S_BARK.stand")
            continue;
        rows.insert(list.Data(k));
        // Playing inside the loop is possible because these rows end in STAND: the list is not
        // refilled, so k and the count stay valid.
        UserChoosesItem(k);
        EXPECT_EQ(sent.back(), PlayCommand("L_FDSP.M_COMFORT.S_BARK.stand"));
        EXPECT_EQ(list.Current(), k);
    }
    EXPECT_EQ(rows.size(), 7u);
    EXPECT_EQ(sent.size(), 7u);
    EXPECT_EQ(box.Current(), POSTURE_STAND);

    // The two equal HOLD items of SIT are its rows to SITH1 and to SITH2.
    std::set<int> reached;
    for (int n = 0; n < 2; ++n) {
        // Each play moves to a posture that starts no rows, so SIT must be chosen again before the
        // next round.
        UserChoosesPosture(POSTURE_SIT);
        int position = -1;
        // On the first round the first match is kept; on the second, a later match overwrites the
        // earlier one, which leaves the second of the two.
        for (int k = 0; k < list.Count(); ++k)
            if (list.Text(k) == Prefixed("L_CONTACT.M_FRONT.S_HOLD.sit"))
                position = (n == 0 && position >= 0) ? position : k; // first, then second
        UserChoosesItem(position);
        reached.insert(box.Current());
        EXPECT_EQ(list.Count(), 0);
    }
    EXPECT_EQ(reached, (std::set<int>{POSTURE_SITH1, POSTURE_SITH2}));
}

TEST_F(ActionBrowserTest, ProgramChangesPlayNothingAndStandRefillsEvenWhenSelected) {
    browser.SelectPosture(POSTURE_STAND);
    EXPECT_EQ(box.Current(), POSTURE_STAND);
    EXPECT_EQ(list.Count(), 87);
    UserChoosesItem("L_PALONE.M_IDLE.S_SAND");
    ASSERT_NE(list.Current(), -1);
    sent.clear();
    log.clear();

    // Choosing the posture already shown must not be skipped as no change: the log has to open
    // with SetCurSel, the reading and the reset again.
    browser.SelectPosture(POSTURE_STAND);
    EXPECT_EQ(list.Current(), -1);
    EXPECT_EQ(list.Count(), 87);
    ASSERT_GE(log.size(), 3u);
    EXPECT_EQ(CallLog(log.begin(), log.begin() + 3),
              (CallLog{"box.SetCurSel 1", "box.GetCurSel", "list.ResetContent"}));

    for (const int p : {POSTURE_SIT, POSTURE_SLEEP}) {
        browser.SelectPosture(p);
        EXPECT_EQ(box.Current(), p);
        EXPECT_EQ(list.Current(), -1);
        browser.RefillActionList();
        EXPECT_EQ(list.Current(), -1);
    }
    EXPECT_TRUE(sent.empty());
}

TEST_F(ActionBrowserTest, NoticeWithoutAPlayableItemDoesNothing) {
    UserChoosesPosture(POSTURE_SITB);
    log.clear();
    browser.PlaySelectedAction(); // no current item
    // Without a current item the method stops after the first query: no data is read, nothing is
    // sent and the box is untouched.
    EXPECT_EQ(log, (CallLog{"list.GetCurSel"}));

    // ACTION_COUNT is the first index past the table; the all-ones value would become -1 if
    // narrowed to int, so a check of the upper end alone would let it through.
    for (const std::uintptr_t bad : {std::uintptr_t{ACTION_COUNT}, ~std::uintptr_t{0}}) {
        list.ForceData(1, bad);
        UserChoosesItem(1);
    }
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(box.Current(), POSTURE_SITB);
    EXPECT_EQ(std::count(log.begin(), log.end(), "list.ResetContent"), 0);
}

} // namespace
