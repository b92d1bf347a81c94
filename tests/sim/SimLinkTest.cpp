// roxu-sim against the real robot link: the model check, the polled values, and what each
// misbehaviour does to the link.
#include "link/RobotLink.h"
#include "tests/support/ForwardingSocketApi.h"
#include "tests/support/SimRobot.h"

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <ostream>
#include <thread>

namespace {

const std::string MODEL_CHECK = "PRINT:%d:RoxuType";

// What the link does between a command and the next query: let the reply come, then drop it.
void SettleAfterCommand(CRobotLink& link) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    link.Drain();
}

bool PlausibleBattery(int v) {
    return v >= 5 && v <= 87;
}

// The operating system's sockets, with the bytes received counted.
class ReceivedBytes final : public testing_support::ForwardingSocketApi {
public:
    int recv(plat::SOCKET s, char* b, int l, int f) override {
        const int r = ForwardingSocketApi::recv(s, b, l, f);
        if (r > 0)
            bytes += static_cast<unsigned>(r);
        return r;
    }
    unsigned long long bytes = 0;
};

} // namespace

TEST(SimLink, PassesTheModelCheckAndAnswersEveryPolledVariable) {
    SimRobot sim("127.0.2.1");
    ASSERT_TRUE(sim.Listening());
    CRobotLink link;
    ASSERT_TRUE(link.Open(sim.Address()));

    EXPECT_TRUE(PlausibleBattery(link.Query("Batt_Rest")));
    EXPECT_EQ(link.Query("Wait"), 0);
    for (const char* flag : {"Pink_Ball", "ROXUNE"}) {
        int v = link.Query(flag);
        EXPECT_TRUE(v == 0 || v == 1) << flag << " = " << v;
    }
    int distance = link.Query("Distance");
    EXPECT_GE(distance, 150);
    EXPECT_LE(distance, 1500);
    int cliff = link.Query("Distance_Cliff");
    EXPECT_GE(cliff, 60);
    EXPECT_LE(cliff, 100);
    EXPECT_EQ(link.Query("NoSuchVariable"), 0);
    link.Close();

    ASSERT_TRUE(sim.WaitForCommands(8));
    EXPECT_EQ(sim.Commands(), (std::vector<std::string>{
                                  MODEL_CHECK, "PRINT:%d:Batt_Rest", "PRINT:%d:Wait",
                                  "PRINT:%d:Pink_Ball", "PRINT:%d:ROXUNE", "PRINT:%d:Distance",
                                  "PRINT:%d:Distance_Cliff", "PRINT:%d:NoSuchVariable"}));
}

TEST(SimLink, ReportsPerformingFromWalkUntilStop) {
    SimRobot sim("127.0.2.2");
    ASSERT_TRUE(sim.Listening());
    CRobotLink link;
    ASSERT_TRUE(link.Open(sim.Address()));
    EXPECT_EQ(link.Query("Wait"), 0);

    ASSERT_TRUE(link.SendString("PLAY:ACTION:TURN:10000"));
    SettleAfterCommand(link);
    EXPECT_EQ(link.Query("Wait"), 1);
    ASSERT_TRUE(link.SendString("PLAY:ACTION:STOP_WALK"));
    SettleAfterCommand(link);
    EXPECT_EQ(link.Query("Wait"), 0);
}

// The link's model check against each way the simulator can answer it.
struct ModelCheckCase {
    const char* name;
    const char* address;
    std::vector<std::string> switches;
    bool opens;
    int checksAsked; // model-check queries the simulator received
};

std::ostream& operator<<(std::ostream& os, const ModelCheckCase& c) {
    return os << c.name;
}

class SimModelCheck : public testing::TestWithParam<ModelCheckCase> {};

TEST_P(SimModelCheck, OpensOrGivesUpAsTheLinkPromises) {
    const ModelCheckCase& c = GetParam();
    SimRobot sim(c.address, c.switches);
    ASSERT_TRUE(sim.Listening());
    CRobotLink link;
    EXPECT_EQ(link.Open(sim.Address()), c.opens);
    EXPECT_EQ(link.IsOpen(), c.opens);
    link.Close();
    EXPECT_EQ(sim.CountCommands(MODEL_CHECK), c.checksAsked);
    EXPECT_EQ(sim.Stop(), 0); // whatever it was asked to do, it ends in order
}

INSTANTIATE_TEST_SUITE_P(
    Switches, SimModelCheck,
    testing::Values(
        ModelCheckCase{"Faithful", "127.0.2.10", {}, true, 1},
        ModelCheckCase{"OtherModel", "127.0.2.11", {"--model", "3"}, false, 1},
        ModelCheckCase{"AnswersOnTheThirdAttempt", "127.0.2.12", {"--answer-from", "3"}, true, 3},
        // The one slow case: five full attempts, about 18.7 s.
        ModelCheckCase{"Silent", "127.0.2.13", {"--silent"}, false, 5},
        ModelCheckCase{"ClosesOnTheCheck", "127.0.2.14", {"--close-on-check"}, false, 1},
        ModelCheckCase{"Delayed", "127.0.2.15", {"--delay", "200"}, true, 1},
        ModelCheckCase{"Dripping", "127.0.2.16", {"--drip", "5"}, true, 1},
        ModelCheckCase{"AnswerFromBeyondFive", "127.0.2.17", {"--answer-from", "6"}, false, 5}),
    [](const auto& info) { return std::string(info.param.name); });

// Queries after a successful model check, against the faults that spare the check.
enum class Outcome { Plausible, Failed, Max, Min, MaxOrFailed };

struct QueryCase {
    const char* name;
    const char* address;
    std::vector<std::string> switches;
    std::vector<Outcome> batteryQueries; // the outcome of each query of Batt_Rest in turn
};

std::ostream& operator<<(std::ostream& os, const QueryCase& c) {
    return os << c.name;
}

bool Matches(Outcome o, int v) {
    switch (o) {
    case Outcome::Plausible:
        return PlausibleBattery(v);
    case Outcome::Failed:
        return v == -1;
    case Outcome::Max:
        return v == INT_MAX;
    case Outcome::Min:
        return v == INT_MIN;
    case Outcome::MaxOrFailed:
        return v == INT_MAX || v == -1;
    }
    return false;
}

class SimQuery : public testing::TestWithParam<QueryCase> {};

TEST_P(SimQuery, GivesTheLinksOutcome) {
    const QueryCase& c = GetParam();
    SimRobot sim(c.address, c.switches);
    ASSERT_TRUE(sim.Listening());
    CRobotLink link;
    ASSERT_TRUE(link.Open(sim.Address()));
    for (std::size_t i = 0; i < c.batteryQueries.size(); ++i) {
        int v = link.Query("Batt_Rest");
        EXPECT_TRUE(Matches(c.batteryQueries[i], v)) << "query " << i << " gave " << v;
    }
    EXPECT_TRUE(link.IsOpen()); // a failing robot never closes the link by itself
    EXPECT_EQ(sim.Stop(), 0);
}

using O = Outcome;
INSTANTIATE_TEST_SUITE_P(
    Switches, SimQuery,
    testing::Values(
        QueryCase{"Delayed", "127.0.2.20", {"--delay", "100"}, {O::Plausible, O::Plausible}},
        QueryCase{"Dripping", "127.0.2.21", {"--drip", "5"}, {O::Plausible, O::Plausible}},
        QueryCase{"ClosesAfterTwo",
                  "127.0.2.22",
                  {"--close-after", "2"},
                  {O::Plausible, O::Failed, O::Failed}},
        QueryCase{"ResetsAfterTwo",
                  "127.0.2.23",
                  {"--reset-after", "2"},
                  {O::Plausible, O::Failed, O::Failed}},
        QueryCase{"SilentAfterTheCheck", "127.0.2.24", {"--silent-after-check"}, {O::Failed}},
        QueryCase{"ClosesMidEcho", "127.0.2.25", {"--close-mid-echo"}, {O::Failed, O::Failed}},
        QueryCase{"WrongEcho", "127.0.2.26", {"--wrong-echo"}, {O::Failed, O::Failed}},
        QueryCase{"Garbage", "127.0.2.27", {"--garbage"}, {O::Failed, O::Failed}},
        // The link takes 127 characters of the stretched echo and the next 127 digits of it
        // as the value.
        QueryCase{"LongStrings", "127.0.2.28", {"--long-strings"}, {O::Max, O::MaxOrFailed}},
        QueryCase{"HugeValues", "127.0.2.29", {"--huge-values"}, {O::Max, O::Min, O::Max}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SimLink, SurvivesAFloodAndAnswersOnceItHasPassed) {
    SimRobot sim("127.0.2.7", {"--flood", "4000000"});
    ASSERT_TRUE(sim.Listening());
    CRobotLink link;
    ASSERT_TRUE(link.Connect(sim.Address(), ROBOT_PORT, nullptr));
    // Each query drains its share of what has come; an answer lost among the noise fails.
    constexpr int queries = 4000000 / DRAIN_MAX_BYTES + 20;
    int answered = 0;
    for (int i = 0; i < queries && answered == 0; ++i) {
        int v = link.Query("Batt_Rest");
        ASSERT_TRUE(v == -1 || PlausibleBattery(v)) << v;
        answered += v != -1;
    }
    EXPECT_EQ(answered, 1);
    // The answer came after the noise, not instead of it.
    EXPECT_NE(sim.Log().find("# flood of 4000000 bytes queued\n"), std::string::npos);
    EXPECT_EQ(sim.Stop(), 0);
}

// Far more than any Drain takes at once, and still coming: every Drain of the last ones is
// cut off at its bound.
TEST(SimLink, FloodsWithoutEndWhileTheClientStays) {
    SimRobot sim("127.0.20.20", {"--flood-forever"});
    ASSERT_TRUE(sim.Listening());
    ReceivedBytes counted;
    plat::SocketApiScope scope(counted);
    CRobotLink link;
    ASSERT_TRUE(link.Connect(sim.Address(), ROBOT_PORT, nullptr));
    constexpr unsigned long long enough = 64ull * DRAIN_MAX_BYTES;
    int fullDrainsInARow = 0;
    for (int i = 0; i < 100000 && (counted.bytes < enough || fullDrainsInARow < 3); ++i) {
        const unsigned long long before = counted.bytes;
        link.Drain();
        fullDrainsInARow = counted.bytes - before == DRAIN_MAX_BYTES ? fullDrainsInARow + 1 : 0;
        if (counted.bytes == before)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_GE(counted.bytes, enough);
    EXPECT_GE(fullDrainsInARow, 3);
    link.Close();
    EXPECT_NE(sim.Log().find("# flood without end started\n"), std::string::npos);
    EXPECT_EQ(sim.Log().find(" bytes queued\n"), std::string::npos);
    EXPECT_EQ(sim.Stop(), 0);
}

TEST(SimLink, FloodsOnlyOnceTheGivenNumberOfMessagesHasCome) {
    SimRobot sim("127.0.2.8", {"--flood", "1000000", "--flood-after", "2"});
    ASSERT_TRUE(sim.Listening());
    CRobotLink link;
    ASSERT_TRUE(link.Open(sim.Address()));
    ASSERT_TRUE(link.SendString("PLAY:ACTION:SIT"));
    // The answer to the second message comes first, the noise right behind it.
    char text[QUERY_REPLY_SIZE];
    ASSERT_TRUE(link.ReadString(text, sizeof text));
    EXPECT_STREQ(text, "OK");
    ASSERT_TRUE(link.ReadString(text, sizeof text));
    EXPECT_EQ(std::string(text).rfind("NOISE:0", 0), 0u) << text;
    link.Drain();
    EXPECT_EQ(sim.Stop(), 0);
}
