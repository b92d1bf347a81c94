// roxu serve's HTTP server on Boost.Beast: one I/O thread, every connection counted and timed,
// headers and bodies read only up to their bounds, status streams that drop a stalled reader.
#include "cli/serve/WebServer.h"

#include "cli/serve/ConnectionRoster.h"
#include "platform/ListenPolicy.h"
#include "platform/StreamSocket.h"

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <thread>

namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;
using tcp = net::ip::tcp;

namespace {

constexpr const char* STREAM_PING = ":\n\n";
// How long the last event has to reach the pages when the server ends.
constexpr auto FINISH_GRACE = std::chrono::milliseconds(300);

// The headers every answer carries, errors and the stream too: nothing may frame, embed or
// sniff an answer, send a referrer or open a window that shares the page's context, and the
// page may use none of the browser's powerful features.
const std::pair<const char*, const char*> COMMON_HEADERS[] = {
    {"Cache-Control", "no-store"},
    {"X-Content-Type-Options", "nosniff"},
    {"Referrer-Policy", "no-referrer"},
    {"X-Frame-Options", "DENY"},
    {"Content-Security-Policy", CONTENT_POLICY},
    {"Permissions-Policy", PERMISSIONS_POLICY},
    {"Cross-Origin-Opener-Policy", "same-origin"},
    {"Cross-Origin-Resource-Policy", "same-origin"},
};

// A head written by hand, for the answers that do not go through Beast.
std::string HandHead(const char* statusLine, const char* more) {
    std::string head = std::string("HTTP/1.1 ") + statusLine + "\r\n";
    for (const auto& [name, value] : COMMON_HEADERS)
        head += std::string(name) + ": " + value + "\r\n";
    return head + more + "Connection: close\r\n\r\n";
}

const std::string REFUSED_BUSY = HandHead("503 Service Unavailable", "Content-Length: 0\r\n");
const std::string STREAM_HEAD = HandHead("200 OK", "Content-Type: text/event-stream\r\n");

// The server's own clock for the roster: milliseconds of the steady clock.
std::uint64_t NowMs() {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count());
}

// The bytes of a request's head as it came, but for extra spaces around values: start line,
// every field and the blank line.
template <class Message> std::size_t HeadBytes(const Message& message) {
    std::size_t bytes = message.method_string().size() + message.target().size() +
                        std::string_view(" HTTP/1.1\r\n").size() + 1 + 2;
    for (const auto& field : message)
        bytes += field.name_string().size() + 2 + field.value().size() + 2;
    return bytes;
}

} // namespace

std::string EventText(const std::string& data) {
    return "data: " + data + "\n\n";
}

struct WebServer::Impl {
    Impl(WebHandler& handler, WebLimits limits)
        : handler(handler), limits(limits),
          roster({limits.connections, limits.keylessPerAddress, limits.keylessMs}) {}

    class Session;
    class Stream;

    WebHandler& handler;
    const WebLimits limits;
    // Before the I/O context, so that connections it still holds at the end can leave it.
    ConnectionRoster roster;
    bool finishing = false;
    net::io_context io{1};
    tcp::acceptor acceptor{io};
    net::steady_timer pingTimer{io};
    std::thread thread;
    std::set<std::shared_ptr<Stream>> streams;

    void Accept();
    void Ping();
    void AddStream(const std::shared_ptr<Stream>& stream);
    void DropStream(const std::shared_ptr<Stream>& stream);
    // Closes the connection that has to make way for a new one.
    void MakeWay(ConnectionRoster::Id id);
    std::map<ConnectionRoster::Id, std::weak_ptr<Session>> sessions;
};

// A status stream: the socket of an answered request, written to as events come, read from
// only to learn that the page has gone.
class WebServer::Impl::Stream : public std::enable_shared_from_this<Stream> {
public:
    Stream(Impl& server, tcp::socket socket, ConnectionRoster::Id id)
        : m_server(server), m_socket(std::move(socket)), m_stall(server.io), m_id(id) {
        // A write completes once its bytes are in the system's buffers, which a reader that
        // has stopped reading takes minutes to fill at the stream's rate; the deadline ends it
        // within seconds. A system that refuses it leaves the stall and backlog bounds.
        plat::SetSendDeadline(static_cast<std::intptr_t>(m_socket.native_handle()),
                              m_server.limits.streamDeadlineMs);
    }
    ~Stream() { m_server.roster.Left(m_id); }

    ConnectionRoster::Id Id() const { return m_id; }

    void Begin(const std::string& first) {
        m_server.AddStream(shared_from_this());
        Send(STREAM_HEAD);
        Send(EventText(first));
        WatchForLeaving();
    }

    void Send(const std::string& bytes) {
        if (m_closed)
            return;
        m_backlog += bytes.size();
        m_out.push_back(bytes);
        if (m_backlog > m_server.limits.streamBacklogBytes) {
            Close();
            return;
        }
        if (!m_writing)
            WriteNext();
    }

    // After what is queued has gone out.
    void CloseWhenSent() {
        m_closeWhenSent = true;
        if (!m_writing)
            Close();
    }

    void Close() {
        if (m_closed)
            return;
        m_closed = true;
        beast::error_code ignored;
        m_stall.cancel();
        m_socket.shutdown(tcp::socket::shutdown_both, ignored);
        m_socket.close(ignored);
        m_server.DropStream(shared_from_this());
    }

private:
    void WriteNext() {
        if (m_out.empty()) {
            m_writing = false;
            if (m_closeWhenSent)
                Close();
            return;
        }
        m_writing = true;
        m_stall.expires_after(std::chrono::milliseconds(m_server.limits.streamStallMs));
        auto self = shared_from_this();
        m_stall.async_wait([self](beast::error_code ec) {
            if (!ec)
                self->Close();
        });
        net::async_write(m_socket, net::buffer(m_out.front()),
                         [self](beast::error_code ec, std::size_t) {
                             self->m_stall.cancel();
                             if (ec) {
                                 self->Close();
                                 return;
                             }
                             self->m_backlog -= self->m_out.front().size();
                             self->m_out.pop_front();
                             self->WriteNext();
                         });
    }

    // A page sends nothing on its stream; anything that arrives, or its end, closes it.
    void WatchForLeaving() {
        auto self = shared_from_this();
        m_socket.async_read_some(net::buffer(m_discard),
                                 [self](beast::error_code, std::size_t) { self->Close(); });
    }

    Impl& m_server;
    tcp::socket m_socket;
    net::steady_timer m_stall;
    const ConnectionRoster::Id m_id;
    std::deque<std::string> m_out;
    std::size_t m_backlog = 0;
    bool m_writing = false;
    bool m_closed = false;
    bool m_closeWhenSent = false;
    char m_discard[64];
};

// One connection for ordinary requests, one after the other (keep-alive), each within the
// time and size bounds.
class WebServer::Impl::Session : public std::enable_shared_from_this<Session> {
public:
    Session(Impl& server, tcp::socket socket, ConnectionRoster::Id id, std::string remote,
            std::string remotePort)
        : m_server(server), m_stream(std::move(socket)), m_id(id), m_remote(std::move(remote)),
          m_remotePort(std::move(remotePort)) {}
    ~Session() { m_server.roster.Left(m_id); }

    void Begin() { Read(); }

    void Close() {
        beast::error_code ignored;
        m_stream.socket().shutdown(tcp::socket::shutdown_both, ignored);
        m_stream.close();
    }

private:
    void Read() {
        m_parser.emplace();
        m_parser->header_limit(static_cast<std::uint32_t>(m_server.limits.headerBytes));
        m_parser->body_limit(m_server.limits.bodyBytes);
        // Keep-alive gives a keyless connection no more time: asking for the page again and
        // again would otherwise hold its place for ever.
        const std::uint64_t now = NowMs();
        const std::uint64_t ends = m_server.roster.WaitEndsMs(m_id, now, m_server.limits.requestMs);
        if (ends <= now)
            return Close();
        m_stream.expires_after(std::chrono::milliseconds(ends - now));
        http::async_read(
            m_stream, m_buffer, *m_parser,
            [self = shared_from_this()](beast::error_code ec, std::size_t) { self->OnRead(ec); });
    }

    void OnRead(beast::error_code ec) {
        if (ec == http::error::header_limit)
            return Refuse(http::status::request_header_fields_too_large);
        if (ec == http::error::body_limit)
            return Refuse(http::status::payload_too_large);
        if (ec == beast::error::timeout || ec == http::error::end_of_stream ||
            ec == net::error::eof || ec == net::error::operation_aborted ||
            ec == net::error::connection_reset)
            return Close();
        if (ec)
            return Refuse(http::status::bad_request);
        if (m_server.finishing)
            return Close();

        const auto& message = m_parser->get();
        // Beast's own bound leaves out parts of the head; the whole of it is counted here.
        if (HeadBytes(message) > m_server.limits.headerBytes)
            return Refuse(http::status::request_header_fields_too_large);
        // Two of a header the gate reads could be read one way here and another way by a
        // proxy or the browser: refused.
        if (message.count(http::field::host) > 1 || message.count(http::field::origin) > 1 ||
            message.count(KEY_HEADER) > 1 || message.count(PAGE_HEADER) > 1)
            return Refuse(http::status::bad_request);
        WebRequest request;
        request.method = std::string(message.method_string());
        request.target = std::string(message.target());
        request.host = std::string(message[http::field::host]);
        request.origin = std::string(message[http::field::origin]);
        request.key = std::string(message[KEY_HEADER]);
        request.remote = m_remote;
        request.remotePort = m_remotePort;
        request.body = message.body();
        request.page = std::string(message[PAGE_HEADER]);
        const beast::string_view encodings = message[http::field::accept_encoding];
        request.acceptsGzip = AcceptsGzip(std::string_view(encodings.data(), encodings.size()));
        const bool keepAlive = message.keep_alive();
        WebReply reply = m_server.handler.Handle(request);
        if (reply.keyed)
            m_server.roster.ShowedKey(m_id);

        if (reply.stream && reply.status == 200) {
            m_stream.expires_never();
            // The connection goes on as the stream, its place on the roster with it.
            auto stream = std::make_shared<Stream>(m_server, m_stream.release_socket(), m_id);
            m_id = ConnectionRoster::NONE;
            stream->Begin(reply.body);
            return;
        }
        Write(reply, keepAlive, message.version());
    }

    void Refuse(http::status status) {
        WebReply reply;
        reply.status = static_cast<int>(status);
        Write(reply, false, 11);
    }

    void Write(const WebReply& reply, bool keepAlive, unsigned version) {
        auto response = std::make_shared<http::response<http::string_body>>(
            static_cast<http::status>(reply.status), version);
        for (const auto& [name, value] : COMMON_HEADERS)
            response->set(name, value);
        if (!reply.type.empty())
            response->set(http::field::content_type, reply.type);
        for (const auto& [name, value] : reply.headers)
            response->set(name, value);
        response->body() = reply.body;
        response->keep_alive(keepAlive);
        response->prepare_payload();
        m_stream.expires_after(std::chrono::milliseconds(m_server.limits.requestMs));
        http::async_write(m_stream, *response,
                          [self = shared_from_this(), response](beast::error_code ec, std::size_t) {
                              if (ec || !response->keep_alive() || self->m_server.finishing)
                                  return self->Close();
                              self->Read();
                          });
    }

    Impl& m_server;
    beast::tcp_stream m_stream;
    ConnectionRoster::Id m_id;
    beast::flat_buffer m_buffer;
    std::optional<http::request_parser<http::string_body>> m_parser;
    std::string m_remote;
    std::string m_remotePort;
};

void WebServer::Impl::Accept() {
    acceptor.async_accept(net::make_strand(io), [this](beast::error_code ec, tcp::socket socket) {
        if (ec || finishing)
            return;
        std::string remote;
        std::string remotePort;
        const tcp::endpoint peer = socket.remote_endpoint(ec);
        if (!ec) {
            remote = peer.address().to_string();
            remotePort = std::to_string(peer.port());
        }
        ConnectionRoster::Id makeWay = ConnectionRoster::NONE;
        const ConnectionRoster::Id id = roster.Admit(remote, NowMs(), makeWay);
        if (id == ConnectionRoster::NONE) {
            // Every place is the key holders': refused at once, so that more connections
            // cannot hold the server.
            beast::error_code ignored;
            net::write(socket, net::buffer(REFUSED_BUSY), ignored);
            socket.shutdown(tcp::socket::shutdown_both, ignored);
            socket.close(ignored);
        } else {
            if (makeWay != ConnectionRoster::NONE)
                MakeWay(makeWay);
            std::erase_if(sessions, [](const auto& entry) { return entry.second.expired(); });
            auto session = std::make_shared<Session>(*this, std::move(socket), id,
                                                     std::move(remote), std::move(remotePort));
            sessions.emplace(id, session);
            session->Begin();
        }
        Accept();
    });
}

void WebServer::Impl::MakeWay(ConnectionRoster::Id id) {
    if (const auto found = sessions.find(id); found != sessions.end()) {
        if (auto session = found->second.lock())
            session->Close();
        sessions.erase(found);
        return;
    }
    // A stream the site gave without the key.
    const auto stream =
        std::find_if(streams.begin(), streams.end(), [id](const auto& s) { return s->Id() == id; });
    if (stream != streams.end())
        std::shared_ptr<Stream>(*stream)->Close();
}

void WebServer::Impl::Ping() {
    pingTimer.expires_after(std::chrono::milliseconds(limits.streamPingMs));
    pingTimer.async_wait([this](beast::error_code ec) {
        if (ec || finishing)
            return;
        const auto now = streams;
        for (const auto& stream : now)
            stream->Send(STREAM_PING);
        Ping();
    });
}

void WebServer::Impl::AddStream(const std::shared_ptr<Stream>& stream) {
    streams.insert(stream);
    handler.StreamsChanged(streams.size());
}

void WebServer::Impl::DropStream(const std::shared_ptr<Stream>& stream) {
    if (streams.erase(stream) && !finishing)
        handler.StreamsChanged(streams.size());
}

WebServer::WebServer(WebHandler& handler, WebLimits limits)
    : m_impl(std::make_unique<Impl>(handler, limits)) {}

WebServer::~WebServer() {
    if (m_impl->thread.joinable())
        Finish("");
}

bool WebServer::Listen(const std::string& address, unsigned short port, std::string& error) {
    beast::error_code ec;
    const auto ip = net::ip::make_address_v4(address, ec);
    if (ec) {
        error = address + ": not an IPv4 address";
        return false;
    }
    const tcp::endpoint endpoint(ip, port);
    auto& acceptor = m_impl->acceptor;
    acceptor.open(endpoint.protocol(), ec);
    if (!ec && plat::ListenerReusesAddress())
        acceptor.set_option(net::socket_base::reuse_address(true), ec);
    if (!ec)
        acceptor.bind(endpoint, ec);
    if (!ec)
        acceptor.listen(net::socket_base::max_listen_connections, ec);
    if (!ec)
        return true;
    error = address + ":" + std::to_string(port) + ": " + ec.message();
    beast::error_code ignored;
    acceptor.close(ignored);
    return false;
}

bool WebServer::CanListen(const std::string& address, unsigned short port, std::string& error) {
    struct NoRequests final : WebHandler {
        WebReply Handle(const WebRequest&) override { return {}; }
        void StreamsChanged(std::size_t) override {}
    } nobody;
    WebServer trial(nobody);
    return trial.Listen(address, port, error);
}

void WebServer::Start() {
    m_impl->Accept();
    m_impl->Ping();
    m_impl->thread = std::thread([impl = m_impl.get()] { impl->io.run(); });
}

void WebServer::Broadcast(const std::string& data) {
    net::post(m_impl->io, [impl = m_impl.get(), text = EventText(data)] {
        const auto now = impl->streams;
        for (const auto& stream : now)
            stream->Send(text);
    });
}

void WebServer::Finish(const std::string& lastData) {
    Impl* impl = m_impl.get();
    net::post(impl->io, [impl, text = lastData.empty() ? std::string() : EventText(lastData)] {
        impl->finishing = true;
        beast::error_code ignored;
        impl->acceptor.close(ignored);
        impl->pingTimer.cancel();
        for (const auto& [id, weak] : impl->sessions) {
            if (auto session = weak.lock())
                session->Close();
        }
        impl->sessions.clear();
        const auto now = impl->streams;
        for (const auto& stream : now) {
            if (!text.empty())
                stream->Send(text);
            stream->CloseWhenSent();
        }
        auto grace = std::make_shared<net::steady_timer>(impl->io, FINISH_GRACE);
        grace->async_wait([impl, grace](beast::error_code) { impl->io.stop(); });
    });
    if (impl->thread.joinable())
        impl->thread.join();
}

bool AcceptsGzip(std::string_view header) {
    const auto trim = [](std::string_view text) {
        const std::size_t first = text.find_first_not_of(" \t");
        if (first == std::string_view::npos)
            return std::string_view();
        return text.substr(first, text.find_last_not_of(" \t") - first + 1);
    };
    const auto lower = [](std::string_view text) {
        std::string out(text);
        for (char& c : out)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return out;
    };
    // A weight of 0, 0., 0.0, 0.00 or 0.000 refuses the coding; any other takes it.
    const auto weighs = [&](std::string_view parameters) {
        while (!parameters.empty()) {
            const std::size_t semicolon = parameters.find(';');
            const std::string parameter = lower(trim(parameters.substr(0, semicolon)));
            parameters = semicolon == std::string_view::npos ? std::string_view()
                                                             : parameters.substr(semicolon + 1);
            if (parameter.rfind("q=", 0) != 0)
                continue;
            const std::string weight = parameter.substr(2);
            return !(weight == "0" || (weight.rfind("0.", 0) == 0 &&
                                       weight.find_first_not_of('0', 2) == std::string::npos));
        }
        return true;
    };
    std::optional<bool> gzip;
    std::optional<bool> any;
    while (!header.empty()) {
        const std::size_t comma = header.find(',');
        const std::string_view item = header.substr(0, comma);
        header = comma == std::string_view::npos ? std::string_view() : header.substr(comma + 1);
        const std::size_t semicolon = item.find(';');
        const std::string coding = lower(trim(item.substr(0, semicolon)));
        const std::string_view parameters =
            semicolon == std::string_view::npos ? std::string_view() : item.substr(semicolon + 1);
        if (coding == "gzip" || coding == "x-gzip")
            gzip = weighs(parameters);
        else if (coding == "*")
            any = weighs(parameters);
    }
    return gzip.value_or(any.value_or(false));
}
