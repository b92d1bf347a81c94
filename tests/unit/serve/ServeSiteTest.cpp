// The site's routes with a recording robot: what each request gets, and that nothing refused
// reaches the robot.
#include "cli/serve/ServeSite.h"
#include "cli/serve/ServeRobot.h"
#include "link/Commands.h"
#include "robots/RobotSession.h"
#include "tests/support/FakeSessionLink.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace {

// Hands requests straight to the site's Handle, without sockets, and checks both the reply and
// what reached the robot. Order builds a request that is right throughout, the tests change a
// field or more of it, and RecordingRobot keeps what got through, in order. The site's clock is a
// plain number that moves only when a test moves it. The last test stands apart: it polls a
// RobotSession over a fake link and checks the status JSON as the answers grow old.
constexpr const char* KEY = "feedfacefeedfacefeedfacefeedfacefeedfacefeedface";
// The key with its last digit wrong: a gate that compares only lengths or a prefix lets it in.
constexpr const char* NEAR_KEY = "feedfacefeedfacefeedfacefeedfacefeedfacefeedfacd";
constexpr const char* HOST = "127.0.0.1:21080";
constexpr const char* ORIGIN = "http://127.0.0.1:21080";

// Turns calls into lines of text in sent, so that one comparison checks their content, their order
// and that nothing else came. Beats are counted in heard instead and leave sent alone; full and
// down make the site refuse.
class RecordingRobot final : public OrderTaker {
public:
    bool Offer(const WebOrder& order, const std::string&) override {
        // A refused order is not recorded, and the site answers it with 429.
        if (full)
            return false;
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
    void PagesLeft() override { sent.push_back("pages left"); }
    void Reconnect() override { sent.push_back("reconnect"); }
    // While this is true the site answers orders and holds with 503 and does not pass them on; a
    // release and a reconnect still go through.
    bool LinkDown() override { return down; }
    // A fixed text, so the stream's reply can be compared with it whole.
    std::string Status() override { return R"({"battery":57})"; }

    std::vector<std::string> sent;
    bool full = false;
    bool down = false;
    int heard = 0;
};

// gate and robot stand before site, which is built from them. The lambda reads now at each call,
// so a change to s.now counts from the next request on.
struct Site {
    AccessGate gate{KEY, {HOST}};
    RecordingRobot robot;
    std::uint64_t now = 0;
    ServeSite site{gate, robot, [this] { return now; }};
};

// The values are positional and must keep the order of WebRequest's fields. Host, Origin and key
// are all right here, so a test that spoils one of them knows what the refusal is for.
WebRequest Order(const std::string& body) {
    return {"POST", PATH_ORDER, HOST, ORIGIN, KEY, "127.0.0.1", "40000", body};
}

} // namespace

// Covers each kind of order once, then the beat with its refusals, and last a robot that takes no
// more.
TEST(ServeSite, OrdersReachTheRobotAsTheirCommands) {
    Site s;
    EXPECT_EQ(s.site.Handle(Order(R"({"command":"fwd"})")).status, 202);
    EXPECT_EQ(s.site.Handle(Order(R"({"look":"centre"})")).status, 202);
    EXPECT_EQ(s.site.Handle(Order(R"({"hold":"h1","command":"bl"})")).status, 202);
    EXPECT_EQ(s.site.Handle(Order(R"({"release":"h1"})")).status, 202);
    WebRequest reconnect = Order("");
    reconnect.target = PATH_RECONNECT;
    EXPECT_EQ(s.site.Handle(reconnect).status, 202);
    // The robot gets translated commands, not the page's words: "fwd" arrives as CMD_WALK_FORWARD
    // and the centred look as a head move to 0:0. A hold keeps its id in front of its command, and
    // a release carries the id alone.
    EXPECT_EQ(s.robot.sent,
              (std::vector<std::string>{CMD_WALK_FORWARD, "PLAY:ACTION:MOVE.HEAD.FAST:0:0",
                                        std::string("hold h1 ") + CMD_WALK_BACKWARD_LEFT,
                                        "release h1", "reconnect"}));
    WebRequest beat = Order("");
    beat.target = PATH_BEAT;
    EXPECT_EQ(s.site.Handle(beat).status, 202);
    EXPECT_EQ(s.robot.heard, 1);
    // Both refused beats must leave heard at 1: a page without the right key or Origin must not
    // pass for one that is still there.
    beat.key = NEAR_KEY;
    EXPECT_EQ(s.site.Handle(beat).status, 401);
    // The right key goes back in, so that only the Origin is left to cause the 403.
    beat.key = KEY;
    beat.origin = "http://evil.example";
    EXPECT_EQ(s.site.Handle(beat).status, 403);
    EXPECT_EQ(s.robot.heard, 1);
    // Set last, because from here on Offer turns every order down.
    s.robot.full = true;
    const WebReply busy = s.site.Handle(Order(R"({"command":"sit"})"));
    EXPECT_EQ(busy.status, 429);
}

TEST(ServeSite, WhileTheLinkIsDownOrdersAreRefusedSoThatThePageCanSaySo) {
    Site s;
    s.robot.down = true;
    // A command, a stop, an action and a hold: none is exempt, not even the stop, since nothing
    // can be delivered.
    for (const char* body :
         {R"({"command":"sit"})", R"({"command":"stop"})",
          R"({"action":"L_EDSP.M_JOY.S_MOUTHSTOP"})", R"({"hold":"h1","command":"fwd"})"}) {
        const WebReply reply = s.site.Handle(Order(body));
        EXPECT_EQ(reply.status, 503) << body;
        EXPECT_EQ(nlohmann::json::parse(reply.body)["error"],
                  "not sent: the link to the robot is lost")
            << body;
    }
    // A hold let go, and the button that opens the link again, still go through.
    EXPECT_EQ(s.site.Handle(Order(R"({"release":"h1"})")).status, 202);
    WebRequest reconnect = Order("");
    reconnect.target = PATH_RECONNECT;
    EXPECT_EQ(s.site.Handle(reconnect).status, 202);
    // Also shows that none of the four refused bodies was recorded.
    EXPECT_EQ(s.robot.sent, (std::vector<std::string>{"release h1", "reconnect"}));
    s.robot.down = false;
    // The same body that got 503 above is accepted as soon as LinkDown gives false, so the site
    // keeps no memory of the loss.
    EXPECT_EQ(s.site.Handle(Order(R"({"command":"sit"})")).status, 202);
}

// Each case starts from a good "fwd" order and changes only what its name says, so the status
// belongs to that change.
TEST(ServeSite, RefusedRequestsGetTheirStatusAndSendNothing) {
    const struct {
        const char* name;
        // A plain function pointer is enough because the lambdas capture nothing; one that
        // captured a local would not compile here.
        void (*change)(WebRequest&);
        int status;
    } cases[] = {
        {"raw command text", [](WebRequest& r) { r.body = R"({"command":"RUN"})"; }, 400},
        {"broken JSON", [](WebRequest& r) { r.body = "{\"command\":"; }, 400},
        {"no key", [](WebRequest& r) { r.key = ""; }, 401},
        {"a wrong key", [](WebRequest& r) { r.key = "feedface"; }, 401},
        {"a foreign Host", [](WebRequest& r) { r.host = "evil.example:21080"; }, 403},
        {"a foreign Origin", [](WebRequest& r) { r.origin = "http://evil.example"; }, 403},
        {"no Origin", [](WebRequest& r) { r.origin = ""; }, 403},
        {"GET of the order path", [](WebRequest& r) { r.method = "GET"; }, 405},
        {"an unknown method", [](WebRequest& r) { r.method = "BREW"; }, 405},
        {"an unknown path", [](WebRequest& r) { r.target = "/api/raw"; }, 404},
        {"a climbing path", [](WebRequest& r) { r.target = "/../etc/passwd"; }, 404},
        {"the key in the query",
         [](WebRequest& r) {
             // The query counts as part of the target, so this matches no route. The key field is
             // emptied as well, yet the answer is 404 and not 401: an unknown path is settled
             // before the key is looked at.
             r.target = std::string(PATH_ORDER) + "?key=" + KEY;
             r.key = "";
         },
         404},
        {"the path behind a dot segment", [](WebRequest& r) { r.target = "/api/./order"; }, 404},
        {"reconnect from a foreign Origin",
         [](WebRequest& r) {
             r.target = PATH_RECONNECT;
             r.origin = "http://evil.example";
         },
         403},
        {"the stream with a wrong key",
         [](WebRequest& r) {
             r.method = "GET";
             r.target = PATH_EVENTS;
             // Differs from the key in its last digit only, and the stream must refuse it just as
             // the beat does.
             r.key = NEAR_KEY;
         },
         401},
        {"the catalogue without key",
         [](WebRequest& r) {
             r.method = "GET";
             r.target = PATH_CATALOGUE;
             r.key = "";
         },
         401},
        {"the page for a foreign Host",
         [](WebRequest& r) {
             r.method = "GET";
             r.target = PATH_PAGE;
             r.host = "evil.example";
         },
         403},
    };
    for (const auto& c : cases) {
        // New for each case, so that neither a wrong key nor a recorded order from an earlier one
        // can change the result.
        Site s;
        WebRequest request = Order(R"({"command":"fwd"})");
        c.change(request);
        const WebReply reply = s.site.Handle(request);
        EXPECT_EQ(reply.status, c.status) << c.name;
        // A refusal has to be an ordinary reply, also on the stream's own path.
        EXPECT_FALSE(reply.stream) << c.name;
        EXPECT_TRUE(s.robot.sent.empty()) << c.name;
    }
}

// The two empty strings after HOST are the Origin and the key: a browser opening the page has
// neither to send yet.
TEST(ServeSite, ThePageNeedsNoKeyAndLoadsOnlyItsOwnFiles) {
    Site s;
    for (const char* path : {PATH_PAGE, PATH_SCRIPT, PATH_STYLE, PATH_STREAM_SCRIPT}) {
        const WebReply reply = s.site.Handle({"GET", path, HOST, "", "", "127.0.0.1", "1", ""});
        EXPECT_EQ(reply.status, 200) << path;
        EXPECT_FALSE(reply.body.empty()) << path;
    }
    const WebReply page = s.site.Handle({"GET", PATH_PAGE, HOST, "", "", "127.0.0.1", "1", ""});
    for (const char* script : {"/stream.js", "/page.js"})
        EXPECT_NE(page.body.find(script), std::string::npos) << script;
    // Searches for the bare letters, so https is covered too, but so is any mention in the text:
    // an inline SVG with its xmlns address would fail here.
    EXPECT_EQ(page.body.find("http"), std::string::npos) << "the page loads nothing from elsewhere";
}

TEST(ServeSite, TheCatalogueAndTheStream) {
    Site s;
    const WebReply catalogue =
        s.site.Handle({"GET", PATH_CATALOGUE, HOST, "", KEY, "127.0.0.1", "1", ""});
    ASSERT_EQ(catalogue.status, 200);
    const auto json = nlohmann::json::parse(catalogue.body);
    // An ASSERT, so that a wrong count ends the test before index 1 is read.
    ASSERT_EQ(json["postures"].size(), 49u);
    EXPECT_EQ(json["postures"][1]["name"], "STAND");
    std::size_t rows = 0;
    for (const auto& posture : json["postures"])
        rows += posture["actions"].size();
    EXPECT_EQ(rows, 620u); // each action once, though the catalogue has some rows twice

    const WebReply stream =
        s.site.Handle({"GET", PATH_EVENTS, HOST, "", KEY, "127.0.0.1", "1", ""});
    EXPECT_TRUE(stream.stream);
    // The reply that opens the stream carries the robot's Status unchanged, so a page has its
    // first values without asking again.
    EXPECT_EQ(stream.body, R"({"battery":57})");
    // The argument is the number of streams now open. Going from 2 to 1 tells the robot nothing;
    // only the 0 further down leads to PagesLeft, and just once.
    s.site.StreamsChanged(2);
    s.site.StreamsChanged(1);
    EXPECT_TRUE(s.robot.sent.empty());
    s.site.StreamsChanged(0);
    EXPECT_EQ(s.robot.sent, std::vector<std::string>{"pages left"});
}

// All requests come from one address, the user's own, so a limit kept per address alone would shut
// out the right key as well.
TEST(ServeSite, NeitherKeylessNorWrongKeysFromTheUsersAddressLockTheUserOut) {
    Site s;
    // Any local process, or a foreign page's no-cors fetches, from the user's own address.
    const std::pair<const char*, const char*> routes[] = {{"POST", PATH_ORDER},
                                                          {"GET", PATH_EVENTS},
                                                          {"GET", PATH_CATALOGUE},
                                                          {"POST", PATH_RECONNECT}};
    // Four routes with 100 requests each, and each must get 401, never 429: a missing key does not
    // count towards a limit. The clock moves by 10 a time, 4000 in all.
    for (const auto& [method, path] : routes) {
        for (int i = 0; i < 100; ++i) {
            WebRequest keyless = Order(R"({"command":"fwd"})");
            keyless.method = method;
            keyless.target = path;
            keyless.key = "";
            ASSERT_EQ(s.site.Handle(keyless).status, 401) << path << " " << i;
            s.now += 10;
        }
    }
    EXPECT_EQ(s.site.Handle(Order(R"({"command":"fwd"})")).status, 202);
    for (int i = 0; i < 100; ++i) {
        WebRequest wrong = Order(R"({"command":"fwd"})");
        wrong.key = NEAR_KEY;
        const int status = s.site.Handle(wrong).status;
        // Wrong keys may be slowed down, so either status will do. The clock stands still in this
        // loop, so the right key below is not helped by a limit that has run out.
        ASSERT_TRUE(status == 401 || status == 429) << i;
    }
    const WebReply stream =
        s.site.Handle({"GET", PATH_EVENTS, HOST, "", KEY, "127.0.0.1", "1", ""});
    EXPECT_EQ(stream.status, 200);
    EXPECT_TRUE(stream.stream);
    EXPECT_EQ(s.site.Handle(Order(R"({"command":"bl"})")).status, 202);
    // Of the 503 requests in this test only the two orders with the right key may have reached the
    // robot.
    EXPECT_EQ(s.robot.sent, (std::vector<std::string>{CMD_WALK_FORWARD, CMD_WALK_BACKWARD_LEFT}));
}

// The status the pages read: the link's state, and each answer that is overdue with its last
// value and its age, so that a page greys it rather than showing it as live.
TEST(ServeStatus, TheLinkStateAndTheOverdueAnswersWithTheirAge) {
    FakeSessionLink link;
    // These come back in the status as battery, busy, ball and distance, with the same numbers.
    link.values = {{"Batt_Rest", 64}, {"Wait", 1}, {"Pink_Ball", 0}, {"Distance", 412}};
    RobotSession session(link, link.Clock());
    for (int step = 0; step < 6; ++step)
        session.PollStep();
    auto status = nlohmann::json::parse(ServeStatusJson(session, false, link.now));
    EXPECT_EQ(status["link"], "open");
    EXPECT_EQ(status["stale"], nlohmann::json::object()) << "every answer is fresh";
    EXPECT_EQ(status["battery"], 64);

    link.up = false;
    session.PollStep(); // the question finds the connection ended
    // Moves the fake clock instead of sleeping. It comes after the last poll, so no newer answer
    // can arrive and all that were fresh are now at least 12000 ms old, shown as "12 s ago".
    link.now += 12000;
    status = nlohmann::json::parse(ServeStatusJson(session, false, link.now));
    EXPECT_EQ(status["link"], "reconnecting");
    ASSERT_TRUE(status["stale"].contains("distance")) << status.dump();
    EXPECT_EQ(status["stale"]["distance"]["value"], 412);
    EXPECT_EQ(status["stale"]["busy"]["value"], 1);
    // The last value is a 0 and must still be listed, not dropped as if there had been no answer.
    EXPECT_EQ(status["stale"]["ball"]["value"], 0);
    EXPECT_EQ(status["stale"]["battery"]["age"], "12 s ago");
    // The values were answered at different steps, so each has an age of its own: the battery's
    // answer came before the cliff's and is the older one.
    EXPECT_GT(status["stale"]["battery"]["ageMs"], status["stale"]["cliff"]["ageMs"]);
}
