// Fuzzes the reading of a page's order as roxu serve reads it, gate and body together: the
// input's first three lines are the Host, Origin and key headers, the rest the JSON body of a
// POST to the order path. No crash; nothing reaches the robot unless the three are exactly
// right, and then only one order of the vocabulary or the catalogue, by its own name, or a
// hold or release of a proper hold name.
#include "catalogue/CatalogueView.h"
#include "cli/serve/AccessGate.h"
#include "cli/serve/OrderTaker.h"
#include "cli/serve/ServeSite.h"
#include "cli/serve/WebOrder.h"
#include "link/Commands.h"
#include "robots/Vocabulary.h"

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

constexpr const char* KEY = "0123456789abcdef0123456789abcdef0123456789abcdef";
constexpr const char* HOST = "127.0.0.1:21080";
constexpr const char* ORIGIN = "http://127.0.0.1:21080";

void Check(bool ok) {
    if (!ok)
        std::abort();
}

bool ProperHoldId(const std::string& id) {
    if (id.empty() || id.size() > HOLD_ID_MAX_LENGTH)
        return false;
    for (unsigned char c : id) {
        if (!std::isalnum(c))
            return false;
    }
    return true;
}

// The order is what its own name stands for, and nothing else.
void CheckNamed(const WebOrder& order) {
    if (!order.action.empty()) {
        Check(order.name == order.action && !RowsNamed(order.action).empty());
        char text[PLAY_COMMAND_SIZE];
        FormatPlayCommand(text, order.action.c_str());
        Check(order.text == text && !order.walks && order.kind == OrderKind::Queued);
        return;
    }
    const NamedCommand* named = FindNamedCommand(order.name);
    Check(named && named->text == order.text && named->Walks() == order.walks);
}

class CheckingRobot final : public OrderTaker {
public:
    bool Offer(const WebOrder& order, const std::string&) override {
        ++orders;
        CheckNamed(order);
        return true;
    }
    void Hold(const std::string& id, const WebOrder& order, const std::string&) override {
        ++orders;
        CheckNamed(order);
        Check(ProperHoldId(id) && order.walks);
    }
    void Release(const std::string& id, const std::string&) override {
        ++orders;
        Check(ProperHoldId(id));
    }
    void Heard() override {}
    void PagesLeft() override { std::abort(); }
    void Reconnect() override { std::abort(); }
    std::string Status() override { return "{}"; }
    bool RunProgram(std::vector<RoutineStep>) override { std::abort(); }
    void StopProgram() override { std::abort(); }

    int orders = 0;
};

std::string Line(const std::string& input, std::size_t& at) {
    if (at > input.size())
        return "";
    const std::size_t end = input.find('\n', at);
    const std::string line = input.substr(at, end == std::string::npos ? end : end - at);
    at = end == std::string::npos ? input.size() + 1 : end + 1;
    return line;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    std::size_t at = 0;
    WebRequest request;
    request.method = "POST";
    request.target = PATH_ORDER;
    request.host = Line(input, at);
    request.origin = Line(input, at);
    request.key = Line(input, at);
    request.remote = "127.0.0.1";
    request.remotePort = "40000";
    request.body = at <= input.size() ? input.substr(at) : "";

    AccessGate gate(KEY, {HOST});
    CheckingRobot robot;
    ServeSite site(gate, robot, [] { return std::uint64_t{0}; });
    const WebReply reply = site.Handle(request);
    const bool allowed = request.host == HOST && request.origin == ORIGIN && request.key == KEY;
    Check(robot.orders <= 1);
    if (robot.orders == 1)
        Check(allowed && reply.status == 202);
    if (!allowed)
        Check(reply.status == GATE_NO_KEY || reply.status == GATE_FORBIDDEN);
    // What the page is told is understood reached the robot.
    if (reply.status == 202)
        Check(robot.orders == 1);
    return 0;
}
