// The HTTP side of roxu serve: one thread that accepts, reads requests within fixed bounds,
// answers them through a handler and keeps the pages' status streams fed.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct WebRequest {
    std::string method;
    std::string target;
    std::string host;   // the Host header
    std::string origin; // the Origin header
    std::string key;    // the page's access key header
    std::string remote; // the peer's address
    std::string remotePort;
    std::string body;
    std::string page = {};    // the name the page gives itself, so that the server knows who drives
    bool acceptsGzip = false; // its Accept-Encoding takes gzip
};

struct WebReply {
    int status = 200;
    std::string type; // Content-Type
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
    bool stream = false; // the answer opens a status stream; body is its first event
    // The request showed the right key: its connection is the user's from now on.
    bool keyed = false;
};

// What the server asks of its owner. Called on the server's thread only.
class WebHandler {
public:
    virtual ~WebHandler() = default;
    virtual WebReply Handle(const WebRequest& request) = 0;
    // How many status streams are open now.
    virtual void StreamsChanged(std::size_t count) = 0;
};

struct WebLimits {
    std::size_t connections = 64;
    // Connections that have not shown the key: so many at most from one address, each
    // waiting for requests so long after it came and no longer.
    std::size_t keylessPerAddress = 8;
    unsigned keylessMs = 5000;
    std::size_t headerBytes = 8 * 1024;
    std::size_t bodyBytes = 4 * 1024;
    unsigned requestMs = 5000; // a whole request, and the wait for the next on a connection
    // A stream whose reader leaves this much unread, or takes this long over one write, is
    // dropped.
    std::size_t streamBacklogBytes = 64 * 1024;
    unsigned streamStallMs = 5000;
    // A stream whose bytes its reader's side leaves unacknowledged this long, or holds back
    // this long behind a window it keeps shut, is dropped by the system (the socket's send
    // deadline): an event not taken within this time ends the stream even when it is small.
    unsigned streamDeadlineMs = 5000;
    unsigned streamPingMs = 15000; // a comment on every stream, so that dead readers show
};

// The page loads nothing but its own files and talks only to its own server.
constexpr const char* CONTENT_POLICY =
    "default-src 'none'; script-src 'self'; style-src 'self'; connect-src 'self'; "
    "img-src 'self' data:; base-uri 'none'; form-action 'none'; frame-ancestors 'none'";
// Every feature the browser gates is off: the page needs none.
constexpr const char* PERMISSIONS_POLICY =
    "accelerometer=(), ambient-light-sensor=(), autoplay=(), battery=(), bluetooth=(), "
    "camera=(), display-capture=(), document-domain=(), encrypted-media=(), fullscreen=(), "
    "gamepad=(), geolocation=(), gyroscope=(), hid=(), idle-detection=(), magnetometer=(), "
    "microphone=(), midi=(), payment=(), picture-in-picture=(), publickey-credentials-get=(), "
    "screen-wake-lock=(), serial=(), usb=(), web-share=(), xr-spatial-tracking=()";

// The name of the header in which the page sends its access key.
constexpr const char* KEY_HEADER = "X-Roxu-Key";
// The header in which each page names itself (a random name of its own, kept for its tab).
constexpr const char* PAGE_HEADER = "X-Roxu-Page";

class WebServer {
public:
    explicit WebServer(WebHandler& handler, WebLimits limits = {});
    ~WebServer();
    WebServer(const WebServer&) = delete;
    WebServer& operator=(const WebServer&) = delete;

    // Binds and listens on an IPv4 address; false with error set when it cannot.
    bool Listen(const std::string& address, unsigned short port, std::string& error);
    // Whether Listen would bind there now (tried and let go at once), before anything else is
    // set up; false with error set when not.
    static bool CanListen(const std::string& address, unsigned short port, std::string& error);
    // Starts the server's thread.
    void Start();
    // Sends one event (a JSON text) to every open stream. Any thread.
    void Broadcast(const std::string& data);
    // Sends a last event to every stream, closes every connection and ends the thread.
    void Finish(const std::string& lastData);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

// The bytes of one server-sent event carrying data (one line of JSON).
std::string EventText(const std::string& data);

// Whether an Accept-Encoding header takes gzip: "gzip" (or "x-gzip") named with a weight above
// zero, or else "*" with one; no weight is a weight of 1.
bool AcceptsGzip(std::string_view acceptEncoding);
