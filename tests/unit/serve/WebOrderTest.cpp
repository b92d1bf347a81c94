// The request table: every name a page may send to its command, and everything else refused.
#include "cli/serve/WebOrder.h"
#include "link/Commands.h"
#include "tests/support/WireTable.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// What the page's order asks of the queue, by the command's kind.
struct Handling {
    // Matched by exact text against the kind of each wire table command, so the spelling here has
    // to be the table's.
    const char* kind;
    OrderKind order;
    bool walks;
};

// One row for each command kind the wire table may hold. Stop shares the Walk order kind with
// walk, and only the walks flag tells the two apart, so both fields have to be checked.
const Handling HANDLINGS[] = {
    {"walk", OrderKind::Walk, true},       {"stop", OrderKind::Walk, false},
    {"look", OrderKind::Head, false},      {"posture", OrderKind::Queued, false},
    {"program", OrderKind::Queued, false},
};

// The page's request for a command by roxu send's words: {"look":DIRECTION} for
// "look DIRECTION", {"command":NAME} for the others.
std::string RequestFor(const std::string& send) {
    const std::string look = "look ";
    // The space belongs to the prefix: "look up" becomes {"look":"up"}, while a bare "look" would
    // go out as a command.
    if (send.starts_with(look))
        return R"({"look":")" + send.substr(look.size()) + R"("})";
    return R"({"command":")" + send + R"("})";
}

// Each call reads into a new request, so nothing left from an earlier order can satisfy the
// checks. A refused body ends this helper only, and the caller's loop goes on with the next
// command.
void ExpectOrder(const std::string& body, const std::string& text, OrderKind kind, bool walks) {
    PageRequest request;
    ASSERT_EQ(ReadPageRequest(body, request), ORDER_UNDERSTOOD) << body;
    EXPECT_EQ(request.type, PageRequest::Type::Order) << body;
    EXPECT_EQ(request.order.text, text) << body;
    EXPECT_EQ(request.order.kind, kind) << body;
    EXPECT_EQ(request.order.walks, walks) << body;
}

} // namespace

TEST(WebOrder, EveryNameGivesThePanelsCommand) {
    const std::vector<testing_support::WireCommand> commands = testing_support::ReadWireTable();
    // Guards the loop below: an empty or shortened table would otherwise pass with little or
    // nothing checked. A command added to the table has to raise this number.
    ASSERT_EQ(commands.size(), 23u);
    for (const testing_support::WireCommand& c : commands) {
        // Stays null when no row matches, so a kind that is new to the table fails with its name
        // before the pointer is used.
        const Handling* handling = nullptr;
        for (const Handling& h : HANDLINGS) {
            if (c.kind == h.kind)
                handling = &h;
        }
        ASSERT_NE(handling, nullptr) << "no such kind: " << c.kind;
        ExpectOrder(RequestFor(c.send), c.wire, handling->order, handling->walks);
    }
    // RequestFor builds only look and command bodies, so the action form is checked here: the name
    // goes out behind "PLAY ACTION " and is queued without walking.
    ExpectOrder(R"({"action":"L_EDSP.M_JOY.S_MOUTHSTOP"})", "PLAY ACTION L_EDSP.M_JOY.S_MOUTHSTOP",
                OrderKind::Queued, false);
}

TEST(WebOrder, HoldsAndReleasesNameTheirHold) {
    PageRequest request;
    // One request object serves both reads, so the release has to replace the type that the hold
    // left. The id mixes cases and must come back unchanged.
    ASSERT_EQ(ReadPageRequest(R"({"hold":"a1B2","command":"left"})", request), ORDER_UNDERSTOOD);
    EXPECT_EQ(request.type, PageRequest::Type::Hold);
    EXPECT_EQ(request.holdId, "a1B2");
    EXPECT_EQ(request.order.text, CMD_TURN_LEFT);
    ASSERT_EQ(ReadPageRequest(R"({"release":"a1B2"})", request), ORDER_UNDERSTOOD);
    EXPECT_EQ(request.type, PageRequest::Type::Release);
    EXPECT_EQ(request.holdId, "a1B2");
}

TEST(WebOrder, AnythingElseIsRefusedAndLeavesTheRequestAlone) {
    // One character too long. The last two checks use it on both sides of the limit: whole it is
    // refused, and without its first character it is exactly HOLD_ID_MAX_LENGTH long and
    // understood.
    const std::string longId(HOLD_ID_MAX_LENGTH + 1, 'a');
    const char* refused[] = {
        "",
        "{",
        "null",
        "[]",
        "{}",
        R"("fwd")",
        R"({"command":"FWD"})",
        R"({"command":"fwd "})",
        R"({"command":"look"})",
        R"({"command":"look up"})",
        R"({"command":"PLAY:ACTION:WALK:0:10000"})",
        R"({"command":"fwd","look":"up"})",
        R"({"command":7})",
        R"({"command":null})",
        R"({"command":["fwd"]})",
        R"({"look":"sideways"})",
        R"({"look":"up left"})",
        R"({"look":"up-left","x":"y"})",
        R"({"raw":"RUN"})",
        R"({"action":"PLAY ACTION SIT"})",
        R"({"action":"L_EDSP.M_JOY.S_MOUTHSTOP\u0000RUN"})",
        R"({"action":""})",
        R"({"hold":"a1","command":"stand"})",
        R"({"hold":"a1","command":"stop"})",
        R"({"hold":"a1","command":"look up"})",
        R"({"hold":"a-1","command":"fwd"})",
        R"({"hold":"","command":"fwd"})",
        R"({"hold":"a1"})",
        R"({"release":""})",
        R"({"release":"a b"})",
        R"({"release":"a1","command":"fwd"})",
        R"({"command":"fwd"} trailing)",
    };
    for (const char* body : refused) {
        PageRequest request;
        // A marker set beforehand: a reader that stored fields before it had checked the whole
        // body would overwrite it.
        request.holdId = "untouched";
        EXPECT_EQ(ReadPageRequest(body, request), ORDER_REFUSED) << body;
        EXPECT_EQ(request.holdId, "untouched") << body;
        EXPECT_TRUE(request.order.text.empty()) << body;
    }
    PageRequest request;
    EXPECT_EQ(ReadPageRequest(R"({"release":")" + longId + R"("})", request), ORDER_REFUSED);
    EXPECT_EQ(ReadPageRequest(R"({"release":")" + longId.substr(1) + R"("})", request),
              ORDER_UNDERSTOOD);
}
