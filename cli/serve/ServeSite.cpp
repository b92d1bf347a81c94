// roxu serve's routes: each request through the gate, then to the page, the catalogue, the
// status stream or the request table.
#include "cli/serve/ServeSite.h"

#include "catalogue/Catalogue.h"
#include "catalogue/CatalogueView.h"
#include "cli/serve/ProgramSite.h"
#include "cli/serve/ServePage.h"
#include "cli/serve/WebOrder.h"
#include "link/Commands.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <initializer_list>
#include <string_view>

namespace {

constexpr const char* TYPE_HTML = "text/html; charset=utf-8";
constexpr const char* TYPE_SCRIPT = "text/javascript; charset=utf-8";
constexpr const char* TYPE_STYLE = "text/css; charset=utf-8";
constexpr const char* TYPE_JSON = "application/json";
constexpr const char* METHOD_GET = "GET";
constexpr const char* METHOD_POST = "POST";
constexpr int STATUS_ACCEPTED = 202;
constexpr int STATUS_NOT_FOUND = 404;
constexpr int STATUS_METHOD = 405;
constexpr int STATUS_WAIT = 429;
constexpr int STATUS_LINK_DOWN = 503;
constexpr const char* LINK_DOWN_ERROR = "not sent: the link to the robot is lost";
constexpr const char* WAIT_SECONDS = "1";
constexpr const char* BLOCK_SECONDS = "60";

struct Route {
    const char* path;
    const char* method;
    bool needsKey;
    bool changes;
};

const Route ROUTES[] = {
    {PATH_PAGE, METHOD_GET, false, false},
    {PATH_SCRIPT, METHOD_GET, false, false},
    {PATH_STYLE, METHOD_GET, false, false},
    {PATH_CATALOGUE, METHOD_GET, true, false},
    {PATH_EVENTS, METHOD_GET, true, false},
    {PATH_ORDER, METHOD_POST, true, true},
    {PATH_RECONNECT, METHOD_POST, true, true},
    {PATH_BEAT, METHOD_POST, true, true},
    {PATH_CHECK, METHOD_POST, true, true},
    {PATH_RUN, METHOD_POST, true, true},
    {PATH_STOP, METHOD_POST, true, true},
    {PATH_PROGRAMS, METHOD_GET, true, false},
    {PATH_PROGRAM_LOAD, METHOD_POST, true, true},
    {PATH_PROGRAM_SAVE, METHOD_POST, true, true},
    {PATH_INTRODUCE, METHOD_POST, true, true},
    {PATH_ASK, METHOD_POST, true, true},
    {PATH_ANSWER, METHOD_POST, true, true},
    {PATH_STREAM_SCRIPT, METHOD_GET, false, false},
    {PATH_DRIVING_SCRIPT, METHOD_GET, false, false},
};
// The Program view's files and Blockly's, as open as the page's own.
const Route PROGRAM_FILE = {nullptr, METHOD_GET, false, false};
constexpr int STATUS_TOO_BIG = 413;
constexpr int STATUS_CONFLICT = 409;
constexpr int STATUS_UNCHECKED = 422;
constexpr int STATUS_OK = 200;
// Another page drives: the order is refused, never queued.
constexpr int STATUS_DRIVEN = 423;
constexpr const char* FIELD_KIND = "kind";
constexpr const char* FIELD_NAME = "name";
constexpr const char* FIELD_LET = "let";
constexpr const char* LET_YES = "yes";
constexpr const char* LET_NO = "no";

WebReply Plain(int status) {
    WebReply reply;
    reply.status = status;
    return reply;
}

WebReply Json(int status, const nlohmann::json& body) {
    WebReply reply;
    reply.status = status;
    reply.type = TYPE_JSON;
    reply.body = body.dump();
    return reply;
}

// A body of the driver's seat: a JSON object of strings only, each of names; null otherwise.
nlohmann::json StringsOnly(const std::string& body, std::initializer_list<const char*> names) {
    nlohmann::json json = nlohmann::json::parse(body, nullptr, false);
    if (json.is_discarded() || !json.is_object())
        return nullptr;
    for (const auto& [key, value] : json.items()) {
        if (!value.is_string() || std::find(names.begin(), names.end(), key) == names.end())
            return nullptr;
    }
    return json;
}

WebReply File(const char* type, const char* text) {
    WebReply reply;
    reply.type = type;
    reply.body = text;
    return reply;
}

} // namespace

std::string CatalogueJson() {
    nlohmann::json postures = nlohmann::json::array();
    for (int p = 0; p < POSTURE_COUNT; ++p) {
        nlohmann::json actions = nlohmann::json::array();
        for (int row : DistinctActionsInListOrder(p)) {
            const ActionEntry& action = GetAction(row);
            actions.push_back({action.name, action.toPosture});
        }
        postures.push_back({{"name", GetPostureName(p)}, {"actions", std::move(actions)}});
    }
    return nlohmann::json{{"postures", std::move(postures)}}.dump();
}

ServeSite::ServeSite(AccessGate& gate, OrderTaker& robot, Clock nowMs, ProgramStore* programs,
                     bool singleDriver)
    : m_gate(gate), m_robot(robot), m_nowMs(std::move(nowMs)), m_programs(programs),
      m_single(singleDriver) {
    if (m_single)
        TellDriving();
}

void ServeSite::TellDriving() {
    std::string json = m_seat.Json();
    if (json == m_toldDriving)
        return;
    m_toldDriving = std::move(json);
    m_robot.Driving(m_toldDriving);
}

WebReply ServeSite::Handle(const WebRequest& request) {
    WebReply reply = HandleRoute(request);
    // Whoever holds the key keeps the connection's place, however many others crowd in.
    reply.keyed = m_gate.RightKey(request.key);
    // A question that waited or a driver gone quiet passes control whatever the request was:
    // every visible page beats twice a second, so the pages hear of it within half a second.
    if (m_single) {
        m_seat.Tick(m_nowMs());
        TellDriving();
    }
    return reply;
}

std::optional<WebReply> ServeSite::MayOrder(const std::string& page) {
    if (!m_single)
        return std::nullopt;
    if (page.empty())
        return Json(ORDER_REFUSED,
                    {{"error", "this page did not say which page it is; reload it"}});
    if (m_seat.Order(page, m_nowMs()))
        return std::nullopt;
    const std::string driver = m_seat.DriverName();
    return Json(STATUS_DRIVEN, {{"error", driver + " is driving"}, {"driver", driver}});
}

WebReply ServeSite::SeatReply(const std::string& path, const WebRequest& request) {
    const std::uint64_t now = m_nowMs();
    const std::string& page = request.page;
    if (page.empty())
        return Json(ORDER_REFUSED, {{"error", "this page did not say which page it is"}});
    if (path == PATH_INTRODUCE) {
        const nlohmann::json body = StringsOnly(request.body, {FIELD_KIND, FIELD_NAME});
        if (body.is_null() || !body.contains(FIELD_KIND) ||
            !m_seat.Introduce(page, body[FIELD_KIND].get<std::string>(), body.value(FIELD_NAME, ""),
                              now))
            return Json(ORDER_REFUSED, {{"error", "not a kind of page, or not a page's name"}});
        return Json(
            STATUS_OK,
            {{"page", m_seat.Number(page)}, {"name", m_seat.Name(page)}, {"single", m_single}});
    }
    if (!m_single)
        return Json(STATUS_CONFLICT, {{"error", "every page drives"}});
    if (path == PATH_ASK) {
        switch (m_seat.Ask(page, now)) {
        case DriverSeat::Asked::Granted:
            return Json(STATUS_OK, {{"driving", true}});
        case DriverSeat::Asked::Waiting:
            return Json(STATUS_ACCEPTED, {{"asking", true}});
        case DriverSeat::Asked::Refused:
            break;
        }
        return Json(STATUS_CONFLICT, {{"error", "another page has asked; try again soon"}});
    }
    const nlohmann::json body = StringsOnly(request.body, {FIELD_LET});
    const std::string let = body.is_null() ? "" : body.value(FIELD_LET, "");
    if (let != LET_YES && let != LET_NO)
        return Json(ORDER_REFUSED, {{"error", "the answer is yes or no"}});
    if (!m_seat.Answer(page, let == LET_YES, now))
        return Json(STATUS_CONFLICT, {{"error", "no page asks this page to let it drive"}});
    return Json(STATUS_OK, {{"driver", m_seat.DriverName()}});
}

WebReply ServeSite::HandleRoute(const WebRequest& request) {
    const Route* route = nullptr;
    for (const Route& r : ROUTES) {
        if (request.target == r.path)
            route = &r;
    }
    const char* fileType = nullptr;
    const char* fileText = nullptr;
    std::string_view fileGzip;
    if (!route && ProgramFile(request.target, fileType, fileText, &fileGzip))
        route = &PROGRAM_FILE;
    GateRequest asked{request.host,
                      request.origin,
                      request.key,
                      request.remote,
                      !route || route->needsKey,
                      !route || route->changes};
    // The Host is checked before anything else is told, even whether a path exists.
    if (!route) {
        asked.needsKey = false;
        const int status = m_gate.Check(asked, m_nowMs());
        return Plain(status != GATE_OPEN ? status : STATUS_NOT_FOUND);
    }
    if (request.method != route->method) {
        asked.needsKey = false;
        const int status = m_gate.Check(asked, m_nowMs());
        WebReply reply = Plain(status != GATE_OPEN ? status : STATUS_METHOD);
        if (status == GATE_OPEN)
            reply.headers.emplace_back("Allow", route->method);
        return reply;
    }
    if (const int status = m_gate.Check(asked, m_nowMs()); status != GATE_OPEN) {
        WebReply reply = Plain(status);
        if (status == GATE_TOO_MANY)
            reply.headers.emplace_back("Retry-After", BLOCK_SECONDS);
        return reply;
    }

    if (route == &PROGRAM_FILE) {
        WebReply reply = File(fileType, fileText);
        // Blockly is most of the view's weight: compressed it is a fifth of it.
        reply.headers.emplace_back("Vary", "Accept-Encoding");
        if (request.acceptsGzip) {
            reply.body.assign(fileGzip);
            reply.headers.emplace_back("Content-Encoding", "gzip");
        }
        return reply;
    }
    const std::string path = route->path;
    // Only those with the key are pages that count: a stranger cannot crowd the seat's list.
    const std::string& page = request.page;
    if (route->needsKey && !page.empty()) {
        if (!DriverSeat::ValidId(page))
            return Json(ORDER_REFUSED, {{"error", "not a page's name"}});
        m_seat.Heard(page, m_nowMs());
    }
    if (path == PATH_INTRODUCE || path == PATH_ASK || path == PATH_ANSWER)
        return SeatReply(path, request);
    if (path == PATH_PAGE)
        return File(TYPE_HTML, PAGE_HTML);
    if (path == PATH_SCRIPT)
        return File(TYPE_SCRIPT, PAGE_SCRIPT);
    if (path == PATH_STYLE)
        return File(TYPE_STYLE, PAGE_STYLE);
    if (path == PATH_STREAM_SCRIPT)
        return File(TYPE_SCRIPT, PAGE_STREAM_SCRIPT);
    if (path == PATH_DRIVING_SCRIPT)
        return File(TYPE_SCRIPT, DRIVING_SCRIPT);
    if (path == PATH_CATALOGUE) {
        static const std::string catalogue = CatalogueJson();
        WebReply reply;
        reply.type = TYPE_JSON;
        reply.body = catalogue;
        return reply;
    }
    if (path == PATH_EVENTS) {
        WebReply reply;
        reply.stream = true;
        reply.body = m_robot.Status();
        return reply;
    }
    if (path == PATH_CHECK || path == PATH_RUN) {
        if (request.body.size() > PROGRAM_MAX_BYTES)
            return Json(STATUS_TOO_BIG, {{"error", "a program of more than 64 KiB"}});
        bool ok = false;
        std::vector<RoutineStep> steps;
        WebReply reply;
        reply.type = TYPE_JSON;
        reply.body = CheckProgramJson(request.body, &ok, &steps);
        if (path == PATH_CHECK)
            return reply;
        // A program that does not check never starts: the page shows why.
        if (!ok) {
            reply.status = STATUS_UNCHECKED;
            return reply;
        }
        // Run is an order like any other: the driver's alone.
        if (auto refused = MayOrder(page))
            return *refused;
        if (!m_robot.RunProgram(std::move(steps)))
            return Json(STATUS_CONFLICT, {{"error", "a program plays already; stop it first"}});
        return Json(STATUS_ACCEPTED, {{"playing", true}});
    }
    if (path == PATH_PROGRAMS || path == PATH_PROGRAM_LOAD || path == PATH_PROGRAM_SAVE)
        return ProgramStoreReply(path, request.body, m_programs);
    if (path == PATH_STOP) {
        m_seat.Stopped(page, m_nowMs());
        m_robot.StopProgram();
        return Json(STATUS_ACCEPTED, {{"stopping", true}});
    }
    if (path == PATH_BEAT) {
        // A watcher's heartbeat keeps no walk of the driver's going.
        if (!m_single || m_seat.MayDrive(page))
            m_robot.Heard();
        return Json(STATUS_ACCEPTED, {{"heard", true}});
    }
    if (path == PATH_RECONNECT) {
        m_robot.Reconnect();
        return Json(STATUS_ACCEPTED, {{"reconnecting", true}});
    }
    PageRequest order;
    if (ReadPageRequest(request.body, order) != ORDER_UNDERSTOOD)
        return Json(ORDER_REFUSED, {{"error", "not an order of this page"}});
    const std::string from = request.remote + ":" + request.remotePort;
    // An order that cannot go out is refused at once, so that its page can say so; the walking
    // stop a walking robot needs goes out by itself once the link is back.
    if (order.type != PageRequest::Type::Release && m_robot.LinkDown())
        return Json(STATUS_LINK_DOWN, {{"error", LINK_DOWN_ERROR}});
    // The walking stop goes from every page, whoever drives, and a release ends only the
    // hold of its own name; all else is the driver's.
    if (order.type == PageRequest::Type::Order && order.order.text == CMD_STOP_WALK) {
        m_seat.Stopped(page, m_nowMs());
    } else if (order.type != PageRequest::Type::Release) {
        if (auto refused = MayOrder(page))
            return *refused;
    }
    switch (order.type) {
    case PageRequest::Type::Order:
        if (!m_robot.Offer(order.order, from)) {
            WebReply reply = Json(STATUS_WAIT, {{"error", "the robot is busy; try again"}});
            reply.headers.emplace_back("Retry-After", WAIT_SECONDS);
            return reply;
        }
        break;
    case PageRequest::Type::Hold:
        m_robot.Hold(order.holdId, order.order, from);
        break;
    case PageRequest::Type::Release:
        m_robot.Release(order.holdId, from);
        break;
    }
    return Json(STATUS_ACCEPTED, {{"queued", true}});
}

void ServeSite::StreamsChanged(std::size_t count) {
    if (count == 0 && m_streams > 0)
        m_robot.PagesLeft();
    m_streams = count;
}
