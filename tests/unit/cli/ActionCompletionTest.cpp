// drive's play prompt completes from where the robot is: the posture's own actions first, then
// those of ANY, nothing that would be refused; an unknown posture offers every action.
#include "cli/drive/ActionCompletion.h"
#include "catalogue/Catalogue.h"
#include "catalogue/CatalogueView.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

// Where the action's rows start: ANY only, or a posture of its own.
bool OfAnyOnly(const std::string& name) {
    for (int row : RowsNamed(name)) {
        if (GetAction(row).fromPosture != POSTURE_ANY)
            return false;
    }
    return true;
}

} // namespace

TEST(ActionCompletion, ThePosturesOwnActionsComeFirstThenThoseOfAny) {
    for (const PostureSet& postures : {OnlyPosture(POSTURE_SIT), OnlyPosture(POSTURE_STAND),
                                       OnlyPosture(POSTURE_SIT) | OnlyPosture(POSTURE_SLEEP)}) {
        const std::vector<std::string> names = PlayableNames(postures);
        ASSERT_FALSE(names.empty());
        EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), names.size());
        std::size_t firstOfAny = names.size();
        for (std::size_t i = 0; i < names.size(); ++i) {
            EXPECT_TRUE(PosturesAfterAction(names[i], postures).any()) << names[i];
            if (OfAnyOnly(names[i])) {
                firstOfAny = std::min(firstOfAny, i);
            } else {
                EXPECT_LT(i, firstOfAny) << names[i] << " after the actions of ANY";
            }
        }
        EXPECT_GT(firstOfAny, 0u);
        EXPECT_LT(firstOfAny, names.size());
    }
    // Every action is somewhere; nothing known, every one is offered.
    std::set<std::string> all;
    for (int i = 0; i < ACTION_COUNT; ++i)
        all.insert(GetAction(i).name);
    EXPECT_EQ(PlayableNames(PostureSet().set()).size(), all.size());
}

TEST(ActionCompletion, CompletesOnlyWhatPlaysFromThePosture) {
    const PostureSet sit = OnlyPosture(POSTURE_SIT);
    const PostureSet unknown = PostureSet().set();
    struct Case {
        PostureSet postures;
        std::string typed, completed, said;
    };
    const Case cases[] = {
        // One name, any case: the catalogue's spelling.
        {unknown, "l_req.m_plyme.s_givetouch.st", "L_REQ.M_PLYME.S_GIVETOUCH.stand", ""},
        {OnlyPosture(POSTURE_STAND), "l_req.m_plyme.s_givetouch.st",
         "L_REQ.M_PLYME.S_GIVETOUCH.stand", ""},
        // A STAND action is not offered after sit, and the message says why.
        {sit, "l_req.m_plyme.s_givetouch.st", "l_req.m_plyme.s_givetouch.st",
         "no action from SIT begins so"},
        {unknown, "zzz", "zzz", "no action begins so"},
        {sit, "zzz", "zzz", "no action begins so"},
        // An action of ANY plays from SIT too.
        {sit, "E_LEDSP.M_ORIGIN.S_NORMAL1", "E_LEDSP.M_ORIGIN.S_NORMAL1", ""},
    };
    for (const Case& c : cases) {
        std::string text = c.typed;
        const std::string said = CompleteAction(text, c.postures);
        EXPECT_EQ(text, c.completed) << c.typed;
        if (c.said.empty()) {
            EXPECT_TRUE(said.empty() || said.find(" names:") != std::string::npos) << said;
        } else {
            EXPECT_EQ(said, c.said) << c.typed;
        }
    }
    // Several: the posture's own are shown first.
    std::string empty;
    const std::string said = CompleteAction(empty, sit);
    const std::vector<std::string> names = PlayableNames(sit);
    EXPECT_EQ(said.rfind(std::to_string(names.size()) + " names: " + names[0] + " " + names[1], 0),
              0u)
        << said;
    EXPECT_FALSE(OfAnyOnly(names[0]));
}
