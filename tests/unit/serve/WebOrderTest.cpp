// The request table: every name a page may send to its command, and everything else refused.
#include "cli/serve/WebOrder.h"
#include "link/Commands.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Case {
    const char* body;
    const char* text;
    OrderKind kind;
    bool walks;
};

} // namespace

TEST(WebOrder, EveryNameGivesThePanelsCommand) {
    const Case cases[] = {
        {R"({"command":"fwd"})", CMD_WALK_FORWARD, OrderKind::Walk, true},
        {R"({"command":"bwd"})", CMD_WALK_BACKWARD, OrderKind::Walk, true},
        {R"({"command":"fl"})", CMD_WALK_FORWARD_LEFT, OrderKind::Walk, true},
        {R"({"command":"fr"})", CMD_WALK_FORWARD_RIGHT, OrderKind::Walk, true},
        {R"({"command":"bl"})", CMD_WALK_BACKWARD_LEFT, OrderKind::Walk, true},
        {R"({"command":"br"})", CMD_WALK_BACKWARD_RIGHT, OrderKind::Walk, true},
        {R"({"command":"left"})", CMD_TURN_LEFT, OrderKind::Walk, true},
        {R"({"command":"right"})", CMD_TURN_RIGHT, OrderKind::Walk, true},
        {R"({"command":"stop"})", CMD_STOP_WALK, OrderKind::Walk, false},
        {R"({"command":"stand"})", CMD_STAND, OrderKind::Queued, false},
        {R"({"command":"sit"})", CMD_SIT, OrderKind::Queued, false},
        {R"({"command":"lie"})", CMD_LIE, OrderKind::Queued, false},
        {R"({"command":"run"})", CMD_RUN, OrderKind::Queued, false},
        {R"({"command":"end"})", CMD_END, OrderKind::Queued, false},
        {R"({"look":"up-left"})", "PLAY:ACTION:MOVE.HEAD.FAST:60:45", OrderKind::Head, false},
        {R"({"look":"up"})", "PLAY:ACTION:MOVE.HEAD.FAST:0:45", OrderKind::Head, false},
        {R"({"look":"up-right"})", "PLAY:ACTION:MOVE.HEAD.FAST:-60:45", OrderKind::Head, false},
        {R"({"look":"left"})", "PLAY:ACTION:MOVE.HEAD.FAST:60:0", OrderKind::Head, false},
        {R"({"look":"centre"})", "PLAY:ACTION:MOVE.HEAD.FAST:0:0", OrderKind::Head, false},
        {R"({"look":"right"})", "PLAY:ACTION:MOVE.HEAD.FAST:-60:0", OrderKind::Head, false},
        {R"({"look":"down-left"})", "PLAY:ACTION:MOVE.HEAD.FAST:60:-45", OrderKind::Head, false},
        {R"({"look":"down"})", "PLAY:ACTION:MOVE.HEAD.FAST:0:-45", OrderKind::Head, false},
        {R"({"look":"down-right"})", "PLAY:ACTION:MOVE.HEAD.FAST:-60:-45", OrderKind::Head, false},
        {R"({"action":"L_EDSP.M_JOY.S_MOUTHSTOP"})", "PLAY ACTION L_EDSP.M_JOY.S_MOUTHSTOP",
         OrderKind::Queued, false},
    };
    for (const Case& c : cases) {
        PageRequest request;
        ASSERT_EQ(ReadPageRequest(c.body, request), ORDER_UNDERSTOOD) << c.body;
        EXPECT_EQ(request.type, PageRequest::Type::Order) << c.body;
        EXPECT_EQ(request.order.text, c.text) << c.body;
        EXPECT_EQ(request.order.kind, c.kind) << c.body;
        EXPECT_EQ(request.order.walks, c.walks) << c.body;
    }
}

TEST(WebOrder, HoldsAndReleasesNameTheirHold) {
    PageRequest request;
    ASSERT_EQ(ReadPageRequest(R"({"hold":"a1B2","command":"left"})", request), ORDER_UNDERSTOOD);
    EXPECT_EQ(request.type, PageRequest::Type::Hold);
    EXPECT_EQ(request.holdId, "a1B2");
    EXPECT_EQ(request.order.text, CMD_TURN_LEFT);
    ASSERT_EQ(ReadPageRequest(R"({"release":"a1B2"})", request), ORDER_UNDERSTOOD);
    EXPECT_EQ(request.type, PageRequest::Type::Release);
    EXPECT_EQ(request.holdId, "a1B2");
}

TEST(WebOrder, AnythingElseIsRefusedAndLeavesTheRequestAlone) {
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
        R"({"action":"l_edsp.m_joy.s_mouthstop"})",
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
