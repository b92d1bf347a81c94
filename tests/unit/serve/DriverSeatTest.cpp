// One driver at a time, on a virtual clock: the seat itself (who drives, asks, answers, the
// question that waits too long, the driver gone quiet, the names of pages), and the site with a
// recording robot, where a watcher's orders never reach the robot but its walking stop does.
#include "cli/serve/DriverSeat.h"
#include "cli/serve/ProgramSite.h"
#include "cli/serve/ServeSite.h"
#include "link/Commands.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <string>
#include <vector>

namespace {

const std::string PHONE = "0123456789abcdef0123456789abcdef";
const std::string LAPTOP = "fedcba9876543210fedcba9876543210";
const std::string TABLET = "00000000000000000000000000000003";

// Who drives and who asks, by name ("" for nobody).
std::string Driver(const DriverSeat& seat) {
    const auto json = nlohmann::json::parse(seat.Json());
    return json["driver"].is_null() ? "" : json["driver"]["name"].get<std::string>();
}

std::string Asker(const DriverSeat& seat) {
    const auto json = nlohmann::json::parse(seat.Json());
    return json["asking"].is_null() ? "" : json["asking"]["name"].get<std::string>();
}

// Three pages in the order they came: Phone 1, Laptop 2, Tablet 3.
DriverSeat ThreePages() {
    DriverSeat seat;
    EXPECT_TRUE(seat.Introduce(PHONE, "phone", "", 0));
    EXPECT_TRUE(seat.Introduce(LAPTOP, "laptop", "", 0));
    EXPECT_TRUE(seat.Introduce(TABLET, "tablet", "", 0));
    return seat;
}

} // namespace

TEST(DriverSeat, TheFirstPageToOrderDrivesAndTheOthersWatch) {
    DriverSeat seat = ThreePages();
    EXPECT_EQ(Driver(seat), "");
    // Heartbeats and asking nobody take no seat; an order does.
    for (const std::string& page : {PHONE, LAPTOP, TABLET})
        EXPECT_TRUE(seat.MayDrive(page));
    EXPECT_TRUE(seat.Order(LAPTOP, 100));
    EXPECT_EQ(Driver(seat), "Laptop 2");
    EXPECT_FALSE(seat.Order(PHONE, 200));
    EXPECT_FALSE(seat.Order(TABLET, 300));
    EXPECT_TRUE(seat.Order(LAPTOP, 400));
    EXPECT_FALSE(seat.MayDrive(PHONE));
    EXPECT_TRUE(seat.MayDrive(LAPTOP));
    EXPECT_EQ(seat.DriverName(), "Laptop 2");
}

TEST(DriverSeat, AskGrantAndDeny) {
    DriverSeat seat = ThreePages();
    ASSERT_TRUE(seat.Order(PHONE, 0));
    // The driver asking is driving already; the answer is the driver's alone.
    EXPECT_EQ(seat.Ask(PHONE, 10), DriverSeat::Asked::Granted);
    EXPECT_EQ(seat.Ask(LAPTOP, 1000), DriverSeat::Asked::Waiting);
    EXPECT_EQ(Asker(seat), "Laptop 2");
    EXPECT_EQ(seat.Ask(TABLET, 1100), DriverSeat::Asked::Refused);
    EXPECT_FALSE(seat.Answer(LAPTOP, true, 1200));
    EXPECT_FALSE(seat.Answer(TABLET, true, 1200));
    EXPECT_EQ(Driver(seat), "Phone 1");

    EXPECT_TRUE(seat.Answer(PHONE, false, 2000));
    EXPECT_EQ(Driver(seat), "Phone 1");
    EXPECT_EQ(Asker(seat), "");
    EXPECT_FALSE(seat.Answer(PHONE, true, 2100)) << "nobody asks any more";
    EXPECT_FALSE(seat.Order(LAPTOP, 2200));

    EXPECT_EQ(seat.Ask(TABLET, 3000), DriverSeat::Asked::Waiting);
    EXPECT_TRUE(seat.Answer(PHONE, true, 4000));
    EXPECT_EQ(Driver(seat), "Tablet 3");
    EXPECT_EQ(Asker(seat), "");
    EXPECT_FALSE(seat.Order(PHONE, 4100));
    EXPECT_TRUE(seat.Order(TABLET, 4200));
}

TEST(DriverSeat, AQuestionWithoutAnswerPassesControlInTenSeconds) {
    DriverSeat seat = ThreePages();
    ASSERT_TRUE(seat.Order(PHONE, 0));
    ASSERT_EQ(seat.Ask(LAPTOP, 5000), DriverSeat::Asked::Waiting);
    // The driver keeps driving without answering: the question still runs out.
    EXPECT_TRUE(seat.Order(PHONE, 9000));
    EXPECT_EQ(seat.Ask(LAPTOP, 9500), DriverSeat::Asked::Waiting) << "asking again";
    seat.Heard(LAPTOP, 14000);
    seat.Tick(5000 + DriverSeat::ANSWER_MS - 1);
    EXPECT_EQ(Driver(seat), "Phone 1");
    seat.Tick(5000 + DriverSeat::ANSWER_MS);
    EXPECT_EQ(Driver(seat), "Laptop 2");
    EXPECT_EQ(Asker(seat), "");
    EXPECT_FALSE(seat.Order(PHONE, 15001));
    EXPECT_FALSE(seat.Answer(PHONE, false, 15002));
}

TEST(DriverSeat, ADriverQuietForThirtySecondsDrivesNoMore) {
    DriverSeat seat = ThreePages();
    ASSERT_TRUE(seat.Order(PHONE, 0));
    // A stop is an order; heartbeats are none.
    seat.Stopped(PHONE, 20000);
    seat.Heard(PHONE, 25000);
    seat.Tick(20000 + DriverSeat::IDLE_MS - 1);
    EXPECT_EQ(Driver(seat), "Phone 1");
    seat.Tick(20000 + DriverSeat::IDLE_MS);
    EXPECT_EQ(Driver(seat), "");
    // The seat is free: the next page to order takes it, or the next to ask.
    EXPECT_TRUE(seat.Order(TABLET, 60000));
    EXPECT_EQ(Driver(seat), "Tablet 3");

    // Told late (no request came meanwhile), the time still counts from the last order, and a
    // page that asked gets the seat at once.
    ASSERT_EQ(seat.Ask(LAPTOP, 61000), DriverSeat::Asked::Waiting);
    ASSERT_TRUE(seat.Answer(TABLET, false, 62000));
    ASSERT_EQ(seat.Ask(PHONE, 89000), DriverSeat::Asked::Waiting);
    EXPECT_FALSE(seat.Order(LAPTOP, 60000 + DriverSeat::IDLE_MS));
    EXPECT_EQ(Driver(seat), "Phone 1");
    // A question granted on its time starts the new driver's quiet time then.
    DriverSeat late = ThreePages();
    ASSERT_TRUE(late.Order(PHONE, 0));
    ASSERT_EQ(late.Ask(LAPTOP, 1000), DriverSeat::Asked::Waiting);
    late.Heard(LAPTOP, 1000 + DriverSeat::ANSWER_MS);
    late.Tick(1000 + DriverSeat::ANSWER_MS + DriverSeat::IDLE_MS);
    EXPECT_EQ(Driver(late), "");
}

TEST(DriverSeat, APageThatAskedAndWentAwayIsHandedNothing) {
    DriverSeat seat = ThreePages();
    ASSERT_TRUE(seat.Order(PHONE, 0));
    ASSERT_EQ(seat.Ask(LAPTOP, 1000), DriverSeat::Asked::Waiting);
    // Heard last more than the silence before its question falls due: gone.
    seat.Heard(LAPTOP, 1000 + DriverSeat::ANSWER_MS - DriverSeat::ASKER_SILENCE_MS - 1);
    seat.Tick(1000 + DriverSeat::ANSWER_MS);
    EXPECT_EQ(Driver(seat), "Phone 1");
    EXPECT_EQ(Asker(seat), "");
    EXPECT_EQ(seat.Ask(TABLET, 20000), DriverSeat::Asked::Waiting) << "another may ask now";

    // Nor when the driver has gone quiet: the seat is free then.
    seat.Tick(20000 + DriverSeat::ANSWER_MS - 1);
    ASSERT_EQ(Asker(seat), "Tablet 3");
    seat.Tick(DriverSeat::IDLE_MS);
    EXPECT_EQ(Driver(seat), "");
    // Heard just within the silence, a page that asked gets the seat.
    DriverSeat there = ThreePages();
    ASSERT_TRUE(there.Order(PHONE, 0));
    ASSERT_EQ(there.Ask(LAPTOP, 1000), DriverSeat::Asked::Waiting);
    there.Heard(LAPTOP, 1000 + DriverSeat::ANSWER_MS - DriverSeat::ASKER_SILENCE_MS);
    there.Tick(1000 + DriverSeat::ANSWER_MS);
    EXPECT_EQ(Driver(there), "Laptop 2");
}

TEST(DriverSeat, AStopFromAnyPageIsToldToAll) {
    DriverSeat seat = ThreePages();
    ASSERT_TRUE(seat.Order(PHONE, 0));
    seat.Stopped(TABLET, 100);
    auto stop = nlohmann::json::parse(seat.Json())["stop"];
    EXPECT_EQ(stop, (nlohmann::json{{"page", 3}, {"name", "Tablet 3"}, {"count", 1}}));
    EXPECT_EQ(Driver(seat), "Phone 1") << "a watcher's stop takes no seat";
    seat.Stopped("", 200);
    stop = nlohmann::json::parse(seat.Json())["stop"];
    EXPECT_EQ(stop, (nlohmann::json{{"page", 0}, {"name", ""}, {"count", 2}}));
}

TEST(DriverSeat, PagesAreNamedByTheirUserElseByKindAndNumber) {
    DriverSeat seat;
    seat.Heard(TABLET, 0); // before it says what it is
    EXPECT_EQ(seat.Name(TABLET), "Page 1");
    EXPECT_TRUE(seat.Introduce(TABLET, "tablet", "", 1));
    EXPECT_EQ(seat.Name(TABLET), "Tablet 1");
    EXPECT_TRUE(seat.Introduce(PHONE, "phone", "Åsa's phone", 2));
    EXPECT_EQ(seat.Name(PHONE), "Åsa's phone");
    EXPECT_EQ(seat.Number(PHONE), 2);
    EXPECT_TRUE(seat.Introduce(PHONE, "phone", "", 3));
    EXPECT_EQ(seat.Name(PHONE), "Phone 2");
    EXPECT_EQ(seat.Number("ffffffffffffffffffffffffffffffff"), 0);

    const struct {
        const char* kind;
        std::string name;
    } refused[] = {
        {"toaster", ""},
        {"Phone", ""},
        {"phone", " Anna"},
        {"phone", "Anna "},
        {"phone", "An\nna"},
        {"phone", "An\x7fna"},
        {"phone", std::string(DriverSeat::NAME_MAX_BYTES + 1, 'a')},
    };
    for (const auto& c : refused) {
        EXPECT_FALSE(seat.Introduce(PHONE, c.kind, c.name, 4)) << c.kind << " " << c.name;
        EXPECT_EQ(seat.Name(PHONE), "Phone 2");
    }
    EXPECT_TRUE(seat.Introduce(PHONE, "phone", std::string(DriverSeat::NAME_MAX_BYTES, 'a'), 5));

    for (const char* id : {"", "0123456789ABCDEF0123456789ABCDEF", "0123456789abcdef",
                           "0123456789abcdef0123456789abcdef0", "0123456789abcdef0123456789abcdeg"})
        EXPECT_FALSE(DriverSeat::ValidId(id)) << id;
    EXPECT_TRUE(DriverSeat::ValidId(PHONE));
}

TEST(DriverSeat, AFullListForgetsTheQuietestPageButNeverTheDriverNorTheAsker) {
    DriverSeat seat = ThreePages();
    ASSERT_TRUE(seat.Order(PHONE, 0));
    ASSERT_EQ(seat.Ask(LAPTOP, 0), DriverSeat::Asked::Waiting);
    // Many more pages come, each heard later than the three.
    for (std::size_t i = 0; i < DriverSeat::PAGES_MAX; ++i) {
        char id[33];
        std::snprintf(id, sizeof id, "%032zx", 0x1000 + i);
        seat.Heard(id, 1 + i);
    }
    EXPECT_EQ(seat.Name(PHONE), "Phone 1");
    EXPECT_EQ(seat.Name(LAPTOP), "Laptop 2");
    EXPECT_EQ(seat.Number(TABLET), 0);
    EXPECT_EQ(Asker(seat), "Laptop 2");
}

// The site with the seat: what each page's requests get and what reaches the robot.
namespace {

constexpr const char* KEY = "feedfacefeedfacefeedfacefeedfacefeedfacefeedface";
constexpr const char* HOST = "127.0.0.1:21080";
constexpr const char* ORIGIN = "http://127.0.0.1:21080";

class RecordingRobot final : public OrderTaker {
public:
    bool Offer(const WebOrder& order, const std::string&) override {
        sent.push_back(order.text);
        return true;
    }
    void Hold(const std::string& id, const WebOrder& order, const std::string&) override {
        sent.push_back("hold " + id + " " + order.text);
    }
    void Release(const std::string& id, const std::string&) override {
        sent.push_back("release " + id);
    }
    void Heard() override { ++heard; }
    void PagesLeft() override {}
    void Reconnect() override {}
    std::string Status() override { return "{}"; }
    bool RunProgram(std::vector<RoutineStep>) override {
        sent.push_back("run");
        return true;
    }
    void StopProgram() override { sent.push_back("stop program"); }
    void Driving(const std::string& json) override { driving.push_back(json); }

    std::vector<std::string> sent;
    std::vector<std::string> driving;
    int heard = 0;
};

struct Site {
    explicit Site(bool single) : site{gate, robot, [this] { return now; }, nullptr, single} {}

    // page's request to path with body; its status.
    int Post(const std::string& page, const char* path, const std::string& body) {
        WebRequest request{"POST", path, HOST, ORIGIN, KEY, "127.0.0.1", "40000", body, page};
        last = site.Handle(request);
        return last.status;
    }
    int Order(const std::string& page, const std::string& body) {
        return Post(page, PATH_ORDER, body);
    }
    nlohmann::json Told() const {
        return robot.driving.empty() ? nlohmann::json()
                                     : nlohmann::json::parse(robot.driving.back());
    }

    AccessGate gate{KEY, {HOST}};
    RecordingRobot robot;
    std::uint64_t now = 0;
    ServeSite site;
    WebReply last;
};

} // namespace

TEST(DriverSeat, AWatchersOrdersNeverReachTheRobot) {
    Site s(true);
    ASSERT_EQ(s.Post(PHONE, PATH_INTRODUCE, R"({"kind":"phone"})"), 200);
    EXPECT_EQ(nlohmann::json::parse(s.last.body),
              (nlohmann::json{{"page", 1}, {"name", "Phone 1"}, {"single", true}}));
    ASSERT_EQ(s.Post(LAPTOP, PATH_INTRODUCE, R"({"kind":"laptop"})"), 200);
    EXPECT_EQ(s.Order(PHONE, R"({"command":"fwd"})"), 202);
    EXPECT_EQ(s.Told()["driver"]["name"], "Phone 1");

    const struct {
        const char* path;
        const char* body;
    } orders[] = {
        {PATH_ORDER, R"({"command":"bwd"})"},
        {PATH_ORDER, R"({"look":"up"})"},
        {PATH_ORDER, R"({"command":"sit"})"},
        {PATH_ORDER, R"({"action":"L_PHUMAN.M_GREET.S_HI.stand"})"},
        {PATH_ORDER, R"({"hold":"h2","command":"left"})"},
        {PATH_RUN, "send stand\n"},
    };
    for (const auto& o : orders) {
        s.now += 100;
        EXPECT_EQ(s.Post(LAPTOP, o.path, o.body), 423) << o.body;
        EXPECT_EQ(nlohmann::json::parse(s.last.body)["error"], "Phone 1 is driving");
        // Without saying which page it is, nobody drives.
        EXPECT_EQ(s.Post("", o.path, o.body), 400) << o.body;
    }
    EXPECT_EQ(s.robot.sent, std::vector<std::string>{CMD_WALK_FORWARD});

    // A watcher's heartbeat keeps no walk going; the driver's does.
    EXPECT_EQ(s.Post(LAPTOP, PATH_BEAT, "{}"), 202);
    EXPECT_EQ(s.robot.heard, 0);
    EXPECT_EQ(s.Post(PHONE, PATH_BEAT, "{}"), 202);
    EXPECT_EQ(s.robot.heard, 1);
    // A page's name that is not one is refused before anything.
    EXPECT_EQ(s.Order("../../etc", R"({"command":"stop"})"), 400);
    EXPECT_EQ(s.robot.sent.size(), 1u);
}

TEST(DriverSeat, TheWalkingStopGoesFromEveryPageAndIsToldToAll) {
    Site s(true);
    ASSERT_EQ(s.Post(PHONE, PATH_INTRODUCE, R"({"kind":"phone"})"), 200);
    ASSERT_EQ(s.Post(LAPTOP, PATH_INTRODUCE, R"({"kind":"laptop","name":"Kitchen"})"), 200);
    ASSERT_EQ(s.Order(PHONE, R"({"command":"fwd"})"), 202);
    EXPECT_EQ(s.Order(LAPTOP, R"({"command":"stop"})"), 202);
    EXPECT_EQ(s.Told()["stop"], (nlohmann::json{{"page", 2}, {"name", "Kitchen"}, {"count", 1}}));
    // The Program view's Stop too, and a release ends only the hold of its own name.
    EXPECT_EQ(s.Post(LAPTOP, PATH_STOP, ""), 202);
    EXPECT_EQ(s.Told()["stop"]["count"], 2);
    EXPECT_EQ(s.Order(LAPTOP, R"({"release":"h1"})"), 202);
    EXPECT_EQ(s.robot.sent, (std::vector<std::string>{CMD_WALK_FORWARD, CMD_STOP_WALK,
                                                      "stop program", "release h1"}));
    EXPECT_EQ(s.Told()["driver"]["name"], "Phone 1");
}

TEST(DriverSeat, AskAndAnswerThroughTheSiteAndTheTimeout) {
    Site s(true);
    s.Post(PHONE, PATH_INTRODUCE, R"({"kind":"phone"})");
    s.Post(LAPTOP, PATH_INTRODUCE, R"({"kind":"laptop"})");
    // Asking for a free seat takes it.
    EXPECT_EQ(s.Post(PHONE, PATH_ASK, ""), 200);
    EXPECT_EQ(s.Told()["driver"]["name"], "Phone 1");
    EXPECT_EQ(s.Post(LAPTOP, PATH_ASK, ""), 202);
    EXPECT_EQ(s.Told()["asking"], (nlohmann::json{{"page", 2}, {"name", "Laptop 2"}}));
    EXPECT_EQ(s.Post(LAPTOP, PATH_ANSWER, R"({"let":"yes"})"), 409) << "not the driver's answer";
    EXPECT_EQ(s.Post(PHONE, PATH_ANSWER, R"({"let":"maybe"})"), 400);
    EXPECT_EQ(s.Post(PHONE, PATH_ANSWER, R"({"let":"no"})"), 200);
    EXPECT_TRUE(s.Told()["asking"].is_null());
    EXPECT_EQ(s.Order(LAPTOP, R"({"command":"sit"})"), 423);

    EXPECT_EQ(s.Post(LAPTOP, PATH_ASK, ""), 202);
    // Any request after the ten seconds, a watcher's heartbeat too, finds control passed and
    // tells the pages; the page that asked beats meanwhile as it is shown.
    s.now += DriverSeat::ANSWER_MS - 500;
    s.Post(LAPTOP, PATH_BEAT, "{}");
    EXPECT_EQ(s.Told()["driver"]["name"], "Phone 1");
    s.now += 500;
    s.Post(TABLET, PATH_BEAT, "{}");
    EXPECT_EQ(s.Told()["driver"]["name"], "Laptop 2");
    EXPECT_EQ(s.Order(LAPTOP, R"({"command":"sit"})"), 202);
    EXPECT_EQ(s.Order(PHONE, R"({"command":"stand"})"), 423);
    EXPECT_EQ(s.robot.sent, std::vector<std::string>{CMD_SIT});

    // Thirty seconds without an order free the seat for the first page that orders.
    s.now += DriverSeat::IDLE_MS;
    s.Post(PHONE, PATH_BEAT, "{}");
    EXPECT_TRUE(s.Told()["driver"].is_null());
    EXPECT_EQ(s.Order(PHONE, R"({"command":"stand"})"), 202);
    EXPECT_EQ(s.Told()["driver"]["name"], "Phone 1");
}

TEST(DriverSeat, OffEveryPageDrives) {
    Site s(false);
    EXPECT_EQ(s.Order(PHONE, R"({"command":"fwd"})"), 202);
    EXPECT_EQ(s.Order(LAPTOP, R"({"command":"bwd"})"), 202);
    EXPECT_EQ(s.Order("", R"({"command":"sit"})"), 202);
    EXPECT_EQ(s.Post(LAPTOP, PATH_RUN, "send stand\n"), 202);
    EXPECT_EQ(s.Post(LAPTOP, PATH_BEAT, "{}"), 202);
    EXPECT_EQ(s.Post(PHONE, PATH_BEAT, "{}"), 202);
    EXPECT_EQ(s.robot.heard, 2);
    EXPECT_EQ(s.Post(LAPTOP, PATH_ASK, ""), 409);
    EXPECT_EQ(s.robot.sent,
              (std::vector<std::string>{CMD_WALK_FORWARD, CMD_WALK_BACKWARD, CMD_SIT, "run"}));
    EXPECT_TRUE(s.robot.driving.empty()) << "the pages are told of no driver";
    EXPECT_EQ(s.Post(PHONE, PATH_INTRODUCE, R"({"kind":"phone"})"), 200);
    EXPECT_EQ(nlohmann::json::parse(s.last.body)["single"], false);
}
