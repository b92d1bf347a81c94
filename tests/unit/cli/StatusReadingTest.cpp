// One answer of the robot to "is it busy?", read by every front end: the panel's status line,
// roxu status (text and JSON), wait idle, drive's rows for one robot and for several, and the
// page's status. They must all agree, for the odd answers too.
#include "cli/drive/TroupeRows.h"
#include "cli/serve/ServeRobot.h"
#include "link/RobotLink.h"
#include "link/StatusMonitor.h"
#include "res/ControlPanelIds.h"
#include "robots/RobotSession.h"
#include "robots/Routine.h"
#include "robots/StatusSample.h"
#include "robots/Troupe.h"
#include "robots/TroupeList.h"
#include "robots/TroupeRoutineRobot.h"
#include "robots/TroupeSessionLink.h"
#include "tests/support/ScriptedSocketApi.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <climits>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr const char* ADDRESS = "127.0.58.1";
constexpr const char* WAIT = "Wait";

// A robot that answers its model and Wait; wait's answer is a value text, or a wrong echo.
struct Robot {
    Robot(const std::string& waitText, bool wrongEcho) {
        api.onSend = [this, waitText, wrongEcho](const std::string& sent) {
            const std::string text = sent.substr(0, sent.find('\0'));
            if (text == "PRINT:%d:RoxuType")
                api.PeerSends(sent + "7" + '\0');
            else if (text == std::string("PRINT:%d:") + WAIT)
                api.PeerSends((wrongEcho ? std::string("PRINT:%d:Batt_Rest") + '\0' : sent) +
                              waitText + '\0');
        };
        std::string error;
        EXPECT_TRUE(AddAddressList(ADDRESS, ADDRESS, members, error)) << error;
    }
    testing_support::ScriptedSocketApi api;
    plat::SocketApiScope scope{api};
    std::vector<TroupeMember> members;
};

// What each front end makes of the answer: "yes", "no" or "unknown".
struct Readings {
    std::string panel, status, json, waitIdle, drive, rows, page;
};

std::string Word(bool busy) {
    return busy ? "yes" : "no";
}

Readings Read(const std::string& waitText, bool wrongEcho) {
    Readings r;
    {
        Robot robot(waitText, wrongEcho);
        CRobotLink link;
        EXPECT_TRUE(link.Open(robot.members.front().address));
        auto query = [&link](const char* variable) { return link.Query(variable); };
        // The panel: phase 0 of its cycle, its status line.
        int phase = 0;
        std::map<int, std::string> fields;
        RunStatusPollStep(phase, query, [&](int id, const char* text) { fields[id] = text; });
        const std::string line = fields[IDC_STATUS_LINE];
        r.panel = line.find("Performing") != std::string::npos ? "yes" : "no";
        // roxu status.
        const StatusSample sample = TakeStatusSample(query);
        const std::string text = FormatStatusLine(sample);
        const auto at = text.find("busy=");
        r.status = text.substr(at + 5, text.find(' ', at) - at - 5);
        const nlohmann::ordered_json json = StatusJson(sample)["busy"];
        r.json = json.is_null() ? "unknown" : Word(json.get<bool>());
    }
    {
        // wait idle with no time to wait: idle at once, or not.
        Robot robot(waitText, wrongEcho);
        Troupe troupe(robot.members);
        troupe.OpenAll();
        std::vector<RoutineStep> steps;
        std::string error;
        EXPECT_TRUE(ParseRoutine("wait idle 0\n", "t", -1, steps, error)) << error;
        TroupeRoutineRobot player(
            troupe, [] { return false; }, [](const std::string&) { return true; });
        std::string why;
        const RoutineEnd end = PlayRoutine(steps, "t", player, why);
        r.waitIdle = end == RoutineEnd::Done                       ? "no"
                     : why.find("still busy") != std::string::npos ? "yes"
                                                                   : "unknown";
    }
    {
        // drive and the page: the session's first two steps ask battery and busy.
        Robot robot(waitText, wrongEcho);
        Troupe troupe(robot.members);
        troupe.OpenAll();
        TroupeSessionLink link(troupe);
        RobotSession session(link, [] { return 0; });
        session.PollStep();
        const std::string busy = BusyText(session.Status().busy, STATUS_WORDS_SCREEN);
        r.drive = busy == "no answer" ? "unknown" : busy;
        const std::string row = TroupeRowText(link, 0);
        const auto at = row.find("busy ");
        const std::string word = row.substr(at + 5, row.find("  ", at) - at - 5);
        r.rows = word == "no answer" ? "unknown" : word;
        const nlohmann::json page = nlohmann::json::parse(ServeStatusJson(session))["busy"];
        r.page = page.is_null() || page == -1 ? "unknown" : Word(page.get<int>() != 0);
    }
    return r;
}

} // namespace

TEST(StatusReading, EveryFrontEndReadsBusyAlike) {
    const struct {
        const char* name;
        std::string text;
        bool wrongEcho;
        const char* busy; // "yes", "no", or "unknown" where the panel shows nothing
        const char* panel;
    } cases[] = {
        {"idle", "0", false, "no", "no"},
        {"performing", "1", false, "yes", "yes"},
        {"minus one reads as no answer", "-1", false, "unknown", "no"},
        {"another negative value", "-2", false, "no", "no"},
        {"the smallest", std::to_string(INT_MIN), false, "no", "no"},
        {"the largest", std::to_string(INT_MAX), false, "yes", "yes"},
        {"a wrong echo", "1", true, "unknown", "no"},
    };
    for (const auto& c : cases) {
        const Readings r = Read(c.text, c.wrongEcho);
        EXPECT_EQ(r.panel, c.panel) << c.name;
        EXPECT_EQ(r.status, c.busy) << c.name;
        EXPECT_EQ(r.json, c.busy) << c.name;
        EXPECT_EQ(r.waitIdle, c.busy) << c.name;
        EXPECT_EQ(r.drive, c.busy) << c.name;
        EXPECT_EQ(r.rows, c.busy) << c.name;
        EXPECT_EQ(r.page, c.busy) << c.name;
    }
}
