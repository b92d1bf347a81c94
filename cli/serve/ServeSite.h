// What roxu serve answers: the page's own files to anyone who names the right host, and to a
// page with the key the catalogue, the status stream and the robot's orders.
#pragma once

#include "cli/serve/AccessGate.h"
#include "cli/serve/DriverSeat.h"
#include "cli/serve/OrderTaker.h"
#include "cli/serve/WebServer.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

// The paths the site answers.
constexpr const char* PATH_PAGE = "/";
constexpr const char* PATH_SCRIPT = "/page.js";
constexpr const char* PATH_STYLE = "/page.css";
constexpr const char* PATH_STREAM_SCRIPT = "/stream.js";
constexpr const char* PATH_DRIVING_SCRIPT = "/driving.js"; // both views': who drives
constexpr const char* PATH_CATALOGUE = "/api/catalogue";
constexpr const char* PATH_EVENTS = "/api/events";
constexpr const char* PATH_ORDER = "/api/order";
constexpr const char* PATH_RECONNECT = "/api/reconnect";
constexpr const char* PATH_BEAT = "/api/beat"; // the page's heartbeat while it is visible
// One driver at a time: a page says what it is, asks to drive, and the driver answers.
constexpr const char* PATH_INTRODUCE = "/api/page";
constexpr const char* PATH_ASK = "/api/drive/ask";
constexpr const char* PATH_ANSWER = "/api/drive/answer";

class ProgramStore;

class ServeSite final : public WebHandler {
public:
    using Clock = std::function<std::uint64_t()>;
    // programs: where the Program view's programs are saved; none when null.
    // singleDriver: one page drives and the others watch; else every page drives.
    ServeSite(AccessGate& gate, OrderTaker& robot, Clock nowMs, ProgramStore* programs = nullptr,
              bool singleDriver = false);

    WebReply Handle(const WebRequest& request) override;
    void StreamsChanged(std::size_t count) override;

private:
    WebReply HandleRoute(const WebRequest& request);
    // An order from page: a refusal while another page drives, or none when it may go on.
    std::optional<WebReply> MayOrder(const std::string& page);
    // The answers of the seat's own paths: a page says what it is, asks, answers.
    WebReply SeatReply(const std::string& path, const WebRequest& request);
    // The pages are told whenever who drives or asks has changed.
    void TellDriving();

    AccessGate& m_gate;
    OrderTaker& m_robot;
    Clock m_nowMs;
    ProgramStore* m_programs;
    std::size_t m_streams = 0;
    const bool m_single;
    DriverSeat m_seat;
    std::string m_toldDriving;
};

// The catalogue as the page reads it: posture names, and for each posture its actions in the
// panel's list order as [name, end posture] pairs.
std::string CatalogueJson();
