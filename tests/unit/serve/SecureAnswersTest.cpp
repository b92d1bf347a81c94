// Every kind of answer roxu serve gives, through the real site and gate over loopback sockets:
// each carries the full set of security headers, duplicate Host, Origin or key headers are
// refused, and the header bound counts the whole header block.
#include "cli/serve/AccessGate.h"
#include "cli/serve/ServeSite.h"
#include "cli/serve/WebServer.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <map>
#include <string>
#include <vector>

namespace {

// Sends raw HTTP requests over loopback to the real gate, site and server and checks the status
// and headers that come back. Served wires the gate, a QuietRobot, the site and the server
// together; Ask builds the request text, and Exchange sends it on a fresh connection and parses
// the head of the reply into an Answer. Served must have listened and started before a request
// goes out. The robot is the state both sides share: the server's calls change its count, and the
// tests read it or make it busy.
constexpr const char* ADDRESS = "127.0.120.64";
constexpr unsigned short PORT = 21080;
constexpr const char* HOST = "127.0.120.64:21080";
constexpr const char* ORIGIN = "http://127.0.120.64:21080";
constexpr const char* KEY = "feedfacefeedfacefeedfacefeedfacefeedfacefeedface";

// Counts instead of walking: an accepted order and a hold each add one, an order refused for busy
// adds nothing. The fields are atomic because the server answers while the test's thread waits on
// a socket, so the calls come from another thread than the one that sets busy and reads orders.
class QuietRobot final : public OrderTaker {
public:
    bool Offer(const WebOrder& order, const std::string&) override {
        // The site turns this false into 429. The check stands before the count, so a refused
        // order leaves orders as it was.
        if (busy)
            return false;
        ++orders;
        (void)order;
        return true;
    }
    void Hold(const std::string&, const WebOrder&, const std::string&) override { ++orders; }
    void Release(const std::string&, const std::string&) override {}
    void Heard() override {}
    void PagesLeft() override {}
    void Reconnect() override {}
    std::string Status() override { return "{}"; }
    std::atomic<bool> busy{false};
    std::atomic<int> orders{0};
};

// The caller owns the returned descriptor and must close it; on a failed connect it is closed here
// and -1 comes back.
int Connect(const char* address = ADDRESS) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(PORT);
    ::inet_pton(AF_INET, address, &to.sin_addr);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        ::close(fd);
        return -1;
    }
    // After five seconds without data recv gives -1, so a server that stays silent fails a test
    // instead of hanging it.
    timeval wait{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    return fd;
}

// A status of 0 means that no complete HTTP/1.1 head arrived. The multimap keeps a header sent
// twice as two entries, which a plain map would hide.
struct Answer {
    int status = 0;
    std::multimap<std::string, std::string> headers; // names in lower case
};

// Sends raw bytes on a new connection and reads the answer's head.
Answer Exchange(const std::string& raw, const char* address = ADDRESS) {
    Answer answer;
    const int fd = Connect(address);
    if (fd < 0)
        return answer;
    ::send(fd, raw.data(), raw.size(), MSG_NOSIGNAL);
    std::string got;
    char buffer[4096];
    // Stops at the blank line, not at the end of the connection, because an event stream stays
    // open. The search runs over everything received so far, as the four bytes may be split
    // between two reads.
    while (got.find("\r\n\r\n") == std::string::npos) {
        const auto n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            break;
        got.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    const auto end = got.find("\r\n\r\n");
    if (got.rfind("HTTP/1.1 ", 0) != 0 || end == std::string::npos)
        return answer;
    // "HTTP/1.1 " is nine characters long, so the code's three digits start at index 9: "HTTP/1.1
    // 202" gives 202.
    answer.status = std::stoi(got.substr(9, 3));
    std::size_t at = got.find("\r\n") + 2;
    // The last header's own line break starts at end, so the inner search still finds it; at then
    // becomes end + 2 and the loop stops. With no headers at all, at is end + 2 from the start.
    while (at < end) {
        const auto line_end = got.find("\r\n", at);
        const std::string line = got.substr(at, line_end - at);
        const auto colon = line.find(':');
        std::string name = line.substr(0, colon);
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        std::string value = line.substr(colon + 1);
        // For a value of spaces only the search gives npos, and erase then empties it.
        value.erase(0, value.find_first_not_of(' '));
        answer.headers.emplace(name, value);
        at = line_end + 2;
    }
    return answer;
}

// Headers go out as given, in order and unchecked, so a case can send duplicates. A POST always
// states its body's size, 0 for the empty reconnect; other methods state none.
std::string Ask(const std::string& method, const std::string& path,
                const std::vector<std::string>& headers, const std::string& body = "") {
    std::string raw = method + " " + path + " HTTP/1.1\r\n";
    for (const auto& h : headers)
        raw += h + "\r\n";
    if (method == "POST")
        raw += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    return raw + "Connection: close\r\n\r\n" + body;
}

const std::vector<std::string> PAGE = {std::string("Host: ") + HOST};
// The order matters: the "no key" case takes entries 0 and 1, Host and Origin, to leave the key
// out.
const std::vector<std::string> KEYED = {std::string("Host: ") + HOST,
                                        std::string("Origin: ") + ORIGIN,
                                        std::string(KEY_HEADER) + ": " + KEY};

// Works on a copy, so PAGE and KEYED stay as they are, and appends without looking for a field of
// the same name.
std::vector<std::string> With(std::vector<std::string> headers, const std::string& more) {
    headers.push_back(more);
    return headers;
}

// Members are built in this order and destroyed in reverse: site is given gate, robot and, through
// the lambda, now, and server is given site, so each must stand after what it uses. The lambda
// holds this, which ties the object to its place in memory.
struct Served {
    AccessGate gate;
    QuietRobot robot;
    std::atomic<std::uint64_t> now{0};
    ServeSite site{gate, robot, [this] { return now.load(); }};
    WebServer server;
    explicit Served(const std::string& host, WebLimits limits = {})
        : gate(KEY, {host}), server(site, limits) {}
    bool Start(const char* address, std::string& error) {
        if (!server.Listen(address, PORT, error))
            return false;
        server.Start();
        return true;
    }
};

} // namespace

// Runs the table first, one connection at a time, then the two refusals that need a state set up
// beforehand: 429 with a busy robot and 503 with no connection left.
TEST(SecureAnswers, EveryKindOfAnswerCarriesEverySecurityHeader) {
    const std::map<std::string, std::string> expected = {
        {"content-security-policy",
         "default-src 'none'; script-src 'self'; style-src 'self'; connect-src 'self'; "
         "img-src 'self' data:; base-uri 'none'; form-action 'none'; frame-ancestors 'none'"},
        {"permissions-policy", PERMISSIONS_POLICY},
        {"cross-origin-opener-policy", "same-origin"},
        {"cross-origin-resource-policy", "same-origin"},
        {"x-content-type-options", "nosniff"},
        {"referrer-policy", "no-referrer"},
        {"x-frame-options", "DENY"},
        {"cache-control", "no-store"},
    };
    // Everything off, each feature named.
    EXPECT_NE(std::string(PERMISSIONS_POLICY).find("camera=()"), std::string::npos);
    // No feature may be open to the page itself or to every origin, so these two searches cover
    // the whole policy and not just the camera.
    EXPECT_EQ(std::string(PERMISSIONS_POLICY).find("self"), std::string::npos);
    EXPECT_EQ(std::string(PERMISSIONS_POLICY).find('*'), std::string::npos);

    WebLimits limits;
    // Kept small so that the test can fill the server with four streams of its own further down.
    limits.connections = 4;
    Served s(HOST, limits);
    std::string error;
    ASSERT_TRUE(s.Start(ADDRESS, error)) << error;
    const std::string order = R"({"command":"fwd"})";
    const struct {
        const char* name;
        std::string raw;
        int status;
    } cases[] = {
        {"the page", Ask("GET", PATH_PAGE, PAGE), 200},
        {"the script", Ask("GET", PATH_SCRIPT, PAGE), 200},
        {"the style", Ask("GET", PATH_STYLE, PAGE), 200},
        {"the catalogue", Ask("GET", PATH_CATALOGUE, KEYED), 200},
        {"the stream", Ask("GET", PATH_EVENTS, KEYED), 200},
        {"an order", Ask("POST", PATH_ORDER, KEYED, order), 202},
        {"reconnect", Ask("POST", PATH_RECONNECT, KEYED), 202},
        {"not an order", Ask("POST", PATH_ORDER, KEYED, R"({"command":"RUN"})"), 400},
        {"no key", Ask("POST", PATH_ORDER, {KEYED[0], KEYED[1]}, order), 401},
        {"a foreign Host", Ask("GET", PATH_PAGE, {"Host: evil.example"}), 403},
        {"an unknown path", Ask("GET", "/nothing", PAGE), 404},
        {"a wrong method", Ask("GET", PATH_ORDER, KEYED), 405},
        {"a body too large", Ask("POST", PATH_ORDER, KEYED, std::string(5000, ' ')), 413},
        {"headers too large", Ask("GET", PATH_PAGE, With(PAGE, "X-Big: " + std::string(9000, 'y'))),
         431},
        {"two Hosts", Ask("GET", PATH_PAGE, With(PAGE, "Host: evil.example")), 400},
        {"not HTTP", "GET\r\n\r\n", 400},
    };
    for (const auto& c : cases) {
        const Answer answer = Exchange(c.raw);
        EXPECT_EQ(answer.status, c.status) << c.name;
        for (const auto& [name, value] : expected) {
            // Exactly one: a header added at two places would count 2, a forgotten one 0.
            EXPECT_EQ(answer.headers.count(name), 1u) << c.name << ": " << name;
            const auto found = answer.headers.find(name);
            if (found != answer.headers.end()) {
                EXPECT_EQ(found->second, value) << c.name << ": " << name;
            }
        }
    }
    // The robot is busy: the page is told to wait.
    s.robot.busy = true;
    const Answer busy = Exchange(Ask("POST", PATH_ORDER, KEYED, order));
    EXPECT_EQ(busy.status, 429);
    EXPECT_EQ(busy.headers.count("permissions-policy"), 1u);
    // Every connection taken by the key's streams: the server's own refusal carries them too.
    std::vector<int> held;
    const std::string stream = Ask("GET", PATH_EVENTS, KEYED);
    for (std::size_t i = 0; i < limits.connections; ++i) {
        held.push_back(Connect());
        ::send(held.back(), stream.data(), stream.size(), MSG_NOSIGNAL);
        char head[64];
        // Waits for each stream's first bytes before opening the next, so that all four are known
        // to be served when the page request arrives as the fifth.
        ASSERT_GT(::recv(held.back(), head, sizeof head, 0), 0);
    }
    const Answer full = Exchange(Ask("GET", PATH_PAGE, PAGE));
    EXPECT_EQ(full.status, 503);
    for (const auto& [name, value] : expected) {
        const auto found = full.headers.find(name);
        // An ASSERT, because the next line reads through found.
        ASSERT_NE(found, full.headers.end()) << "503: " << name;
        EXPECT_EQ(found->second, value) << "503: " << name;
    }
    for (int fd : held)
        ::close(fd);
    s.server.Finish("");
}

// The first case shows that the common headers are accepted by themselves, so in the others the
// added field alone explains the refusal.
TEST(SecureAnswers, DuplicateHostOriginOrKeyAndOversizedHeaderBlocksAreRefused) {
    Served s("127.0.120.62:21080");
    std::string error;
    ASSERT_TRUE(s.Start("127.0.120.62", error)) << error;
    const std::string host = "Host: 127.0.120.62:21080";
    // This test listens on an address of its own, so Host, Origin and the address given to
    // Exchange must all be spelled out; KEYED and the defaults belong to the other one.
    const std::vector<std::string> keyed = {host, "Origin: http://127.0.120.62:21080",
                                            std::string(KEY_HEADER) + ": " + KEY};
    const std::string order = R"({"command":"fwd"})";
    // 1000 fields of 9 bytes each: 8.9 KiB with the rest.
    std::vector<std::string> thousand = keyed;
    // Adding 1000 and dropping the first digit pads the number: 7 becomes 1007, then "f007: b",
    // seven characters and a line break. No field is large, so only a bound on their sum refuses
    // them.
    for (int i = 0; i < 1000; ++i)
        thousand.push_back("f" + std::to_string(1000 + i).substr(1) + ": b");
    std::vector<std::string> justUnder = keyed;
    // One field of 7 + 7000 + 2 = 7009 bytes passes while 9000 bytes in small fields do not, so
    // the bound must lie between these two blocks.
    justUnder.push_back("X-Pad: " + std::string(7000, 'p'));
    const struct {
        const char* name;
        std::vector<std::string> headers;
        int status;
    } cases[] = {
        {"all right", keyed, 202},
        {"the right Host, then another", With(keyed, "Host: evil.example"), 400},
        {"the right Host twice", With(keyed, host), 400},
        {"two Origins", With(keyed, "Origin: http://evil.example"), 400},
        {"two keys", With(keyed, std::string(KEY_HEADER) + ": " + KEY), 400},
        {"two keys, other case", With(keyed, std::string("x-roxu-key: ") + KEY), 400},
        {"a thousand small fields", thousand, 431},
        {"a header block just under the bound", justUnder, 202},
    };
    for (const auto& c : cases) {
        const int before = s.robot.orders;
        const Answer answer = Exchange(Ask("POST", PATH_ORDER, c.headers, order), "127.0.120.62");
        EXPECT_EQ(answer.status, c.status) << c.name;
        // Offer has returned before the site can choose between 202 and 429, so the count is
        // settled once the answer is here. A refused request must leave it unchanged.
        EXPECT_EQ(s.robot.orders - before, c.status == 202 ? 1 : 0) << c.name;
    }
    s.server.Finish("");
}
