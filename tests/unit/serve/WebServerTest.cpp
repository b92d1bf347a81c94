// The HTTP server: its status streams over real loopback sockets (one whose reader stops reading
// is dropped, by its backlog under a flood and by its send deadline under small events, one
// that reads lives on) and its reading of Accept-Encoding.
#include "cli/serve/WebServer.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace {

// Each test on an address of its own: ctest runs them side by side.
constexpr const char* ADDRESS = "127.0.120.60";
constexpr const char* DEADLINE_ADDRESS = "127.0.120.63";
constexpr unsigned short PORT = 21080;

class StreamSite final : public WebHandler {
public:
    WebReply Handle(const WebRequest&) override {
        WebReply reply;
        reply.stream = true;
        reply.body = "{}";
        return reply;
    }
    void StreamsChanged(std::size_t count) override { streams = count; }
    std::atomic<std::size_t> streams{0};
};

// A page's stream; a reader that will never read gets a small receive buffer.
int Connect(bool reads, const char* address = ADDRESS) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    int small = 2048;
    if (!reads)
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(PORT);
    ::inet_pton(AF_INET, address, &to.sin_addr);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        ::close(fd);
        return -1;
    }
    const std::string ask =
        std::string("GET /api/events HTTP/1.1\r\nHost: ") + address + "\r\n\r\n";
    ::send(fd, ask.data(), ask.size(), 0);
    return fd;
}

template <class Done> bool WaitFor(Done done, int seconds = 10) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

} // namespace

TEST(WebServer, AStreamWhoseReaderStopsReadingIsDropped) {
    StreamSite site;
    WebServer server(site);
    std::string error;
    ASSERT_TRUE(server.Listen(ADDRESS, PORT, error)) << error;
    server.Start();
    const int stuck = Connect(false);
    const int reader = Connect(true);
    ASSERT_GE(stuck, 0);
    ASSERT_GE(reader, 0);
    ASSERT_TRUE(WaitFor([&] { return site.streams == 2; }));
    // Events far beyond what the stuck reader's socket and the backlog hold.
    const std::string event(1000, 'x');
    std::atomic<bool> reading{true};
    std::size_t received = 0;
    std::thread drain([&] {
        char buffer[65536];
        timeval wait{0, 100000};
        ::setsockopt(reader, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        while (reading) {
            const auto n = ::recv(reader, buffer, sizeof buffer, 0);
            if (n > 0)
                received += static_cast<std::size_t>(n);
        }
    });
    bool dropped = false;
    for (int i = 0; i < 20000 && !dropped; ++i) {
        server.Broadcast(event);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        dropped = site.streams < 2;
    }
    EXPECT_TRUE(dropped);
    // The reader that reads keeps its stream and gets the events.
    EXPECT_TRUE(WaitFor([&] { return received > 100 * event.size(); }));
    EXPECT_EQ(site.streams, 1u);
    reading = false;
    drain.join();
    ::close(stuck);
    ::close(reader);
    server.Finish("");
}

TEST(WebServer, GzipIsSentOnlyWhereAcceptEncodingTakesIt) {
    const std::pair<const char*, bool> cases[] = {
        {"", false},
        {"gzip", true},
        {"gzip, deflate, br", true},    // what Chromium sends
        {"deflate, br", false},         // no gzip named, no *
        {"br;q=1.0, GZIP;q=0.5", true}, // names are read in any case
        {" x-gzip ", true},
        {"gzip;q=0", false},
        {"gzip; q=0.000", false},
        {"gzip;q=0.001", true},
        {"*", true},
        {"*;q=0", false},
        {"*, gzip;q=0", false}, // the named coding overrides *
        {"gzip;q=0, *", false},
        {"identity", false},
        {"gzipped, agzip", false}, // a coding is its whole name
    };
    for (const auto& [header, takes] : cases)
        EXPECT_EQ(AcceptsGzip(header), takes) << '"' << header << '"';
}

// Small events, as the status sends them, fill neither the backlog nor the system's buffers
// for minutes; with the stall and backlog bounds out of reach here, only the socket's send
// deadline can end the stream: the stuck reader's tiny window shuts at once, and the user
// timeout ends a connection whose data waits behind a shut window (Linux 6.18) as it ends
// one whose data goes unacknowledged. The reader that reads is never touched by it.
TEST(WebServer, AStreamWhoseReaderTakesNoSmallEventIsDroppedByItsDeadline) {
    StreamSite site;
    WebLimits limits;
    limits.streamBacklogBytes = 64 * 1024 * 1024;
    limits.streamStallMs = 600000;
    limits.streamDeadlineMs = 1000;
    WebServer server(site, limits);
    std::string error;
    ASSERT_TRUE(server.Listen(DEADLINE_ADDRESS, PORT, error)) << error;
    server.Start();
    const int stuck = Connect(false, DEADLINE_ADDRESS);
    const int reader = Connect(true, DEADLINE_ADDRESS);
    ASSERT_GE(stuck, 0);
    ASSERT_GE(reader, 0);
    ASSERT_TRUE(WaitFor([&] { return site.streams == 2; }));
    std::atomic<bool> reading{true};
    std::atomic<std::size_t> received{0};
    std::thread drain([&] {
        char buffer[4096];
        timeval wait{0, 100000};
        ::setsockopt(reader, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        while (reading) {
            const auto n = ::recv(reader, buffer, sizeof buffer, 0);
            if (n > 0)
                received += static_cast<std::size_t>(n);
        }
    });
    // 200 bytes every 20 ms: a second of them is far below every other bound.
    const std::string event(200, 'x');
    bool dropped = false;
    for (int i = 0; i < 1500 && !dropped; ++i) {
        server.Broadcast(event);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        dropped = site.streams < 2;
    }
    EXPECT_TRUE(dropped);
    const std::size_t before = received;
    server.Broadcast(event);
    EXPECT_TRUE(WaitFor([&] { return received > before; }));
    EXPECT_EQ(site.streams, 1u);
    reading = false;
    drain.join();
    ::close(stuck);
    ::close(reader);
    server.Finish("");
}
