// The MQTT client on libmosquitto: its network loop on a thread of ours, so that the back-off
// between attempts is the one the program promises rather than the library's own.
#include "platform/Mqtt.h"

#include <mosquitto.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace plat {
namespace {

// How long one turn of the network loop waits for the socket.
constexpr int LOOP_WAIT_MS = 50;
// How long a clean close may take to send what was queued.
constexpr int CLOSE_FLUSH_MS = 1000;
constexpr const char* SYSTEM_CA_PATH = "/etc/ssl/certs";

// mosquitto_lib_init is for the whole process, so all clients share this flag and only the first
// Prepare runs it.
std::once_flag g_libraryStarted;

// Two sides meet here under m_mutex. Run, on m_thread, drives the library, whose callbacks record
// the state and fill m_inbox; the program's threads read that state, and wait on m_wake for a
// connection or a message. m_mutex is not recursive and the callbacks lock it, so no library call
// that can run a callback may be made while holding it.
class MosquittoClient final : public MqttClient {
public:
    explicit MosquittoClient(const MqttSettings& settings) : m_settings(settings) {}

    // The thread uses m_mosq until it ends, so it is joined before the handle is destroyed. The
    // handle is null if mosquitto_new failed.
    ~MosquittoClient() override {
        Close();
        if (m_mosq)
            mosquitto_destroy(m_mosq);
    }

    // Sets everything that must be in place before connecting, and starts the thread last. After a
    // failure no thread runs, and the destructor frees the handle.
    bool Prepare(std::string& error) {
        std::call_once(g_libraryStarted, [] { mosquitto_lib_init(); });
        // A null id makes the library generate one, which it allows only with a clean session (the
        // true). The last argument comes back to the callbacks as obj.
        m_mosq = mosquitto_new(m_settings.clientId.empty() ? nullptr : m_settings.clientId.c_str(),
                               true, this);
        if (!m_mosq) {
            error = "the MQTT client could not be made";
            return false;
        }
        mosquitto_int_option(m_mosq, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
        // Without a user name the password is ignored too. An empty password is passed as null, so
        // the user name goes without one.
        if (!m_settings.username.empty() &&
            mosquitto_username_pw_set(m_mosq, m_settings.username.c_str(),
                                      m_settings.password.empty()
                                          ? nullptr
                                          : m_settings.password.c_str()) != MOSQ_ERR_SUCCESS) {
            error = "the user name or password cannot be used";
            return false;
        }
        // Sent with QoS 1 and retained: the broker publishes it if the connection ends without a
        // clean disconnect, and later subscribers still get it.
        if (!m_settings.willTopic.empty() &&
            mosquitto_will_set(m_mosq, m_settings.willTopic.c_str(),
                               static_cast<int>(m_settings.willPayload.size()),
                               m_settings.willPayload.data(), 1, true) != MOSQ_ERR_SUCCESS) {
            error = "the last will cannot be set";
            return false;
        }
        if (m_settings.tls) {
            const char* caFile = m_settings.caFile.empty() ? nullptr : m_settings.caFile.c_str();
            // A CA file given in the settings replaces the system's directory rather than adding
            // to it. The three nulls below mean no client certificate, key or key password.
            const char* caPath = caFile ? nullptr : SYSTEM_CA_PATH;
            const int rc = mosquitto_tls_set(m_mosq, caFile, caPath, nullptr, nullptr, nullptr);
            if (rc != MOSQ_ERR_SUCCESS) {
                error = std::string("TLS: ") + mosquitto_strerror(rc);
                return false;
            }
        }
        mosquitto_connect_callback_set(m_mosq, &MosquittoClient::OnConnect);
        mosquitto_disconnect_callback_set(m_mosq, &MosquittoClient::OnDisconnect);
        mosquitto_message_callback_set(m_mosq, &MosquittoClient::OnMessage);
        m_thread = std::thread([this] { Run(); });
        return true;
    }

    // Waits for the first connection ever, not a current one: it succeeds at once if a connection
    // was made and has since dropped. A refusal ends the wait early, but the thread keeps trying.
    bool WaitConnected(unsigned limitMs, std::string& why) override {
        std::unique_lock lock(m_mutex);
        m_wake.wait_for(lock, std::chrono::milliseconds(limitMs),
                        [this] { return m_connections > 0 || m_everRefused; });
        if (m_connections > 0)
            return true;
        // A refusal, or what the attempts met meanwhile (no broker there, say).
        why = m_lastError.empty() ? "no answer from the broker" : m_lastError;
        return false;
    }

    bool Connected() const override {
        std::lock_guard lock(m_mutex);
        return m_connected;
    }

    // Grows by one at each accepted connection and never falls, so a change from 1 to 2 shows that
    // the link was lost and made again.
    std::uint64_t Connections() const override {
        std::lock_guard lock(m_mutex);
        return m_connections;
    }

    std::string LastError() const override {
        std::lock_guard lock(m_mutex);
        return m_connected ? "" : m_lastError;
    }

    // QoS 0, and nothing is kept for later while disconnected. True means that the library took
    // the message, not that the broker has it.
    bool Publish(const std::string& topic, const std::string& payload, bool retain) override {
        if (!Connected())
            return false;
        return mosquitto_publish(m_mosq, nullptr, topic.c_str(), static_cast<int>(payload.size()),
                                 payload.data(), 0, retain) == MOSQ_ERR_SUCCESS;
    }

    // Returns as soon as one message is there, with all that have arrived, oldest first; empty if
    // none came within ms.
    std::vector<MqttMessage> Take(unsigned ms) override {
        std::unique_lock lock(m_mutex);
        m_wake.wait_for(lock, std::chrono::milliseconds(ms), [this] { return !m_inbox.empty(); });
        std::vector<MqttMessage> taken(std::make_move_iterator(m_inbox.begin()),
                                       std::make_move_iterator(m_inbox.end()));
        m_inbox.clear();
        return taken;
    }

    void Close() override {
        // Run checks this between turns. The joinable test lets Close be called again, or after a
        // Prepare that failed before the thread started.
        m_quit = true;
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    static MosquittoClient& Self(void* obj) { return *static_cast<MosquittoClient*>(obj); }

    static void OnConnect(mosquitto* mosq, void* obj, int rc) {
        MosquittoClient& self = Self(obj);
        if (rc != 0) {
            std::lock_guard lock(self.m_mutex);
            self.m_lastError =
                std::string("the broker refused the connection: ") + mosquitto_connack_string(rc);
            self.m_refused = true;
            self.m_everRefused = true;
            self.m_wake.notify_all();
            return;
        }
        // A clean session leaves no subscriptions at the broker, so they are requested again at
        // every connection, before the program can see m_connected.
        for (const std::string& filter : self.m_settings.subscriptions)
            mosquitto_subscribe(mosq, nullptr, filter.c_str(), 0);
        std::lock_guard lock(self.m_mutex);
        self.m_connected = true;
        self.m_everRefused = false;
        self.m_lastError.clear();
        ++self.m_connections;
        self.m_wake.notify_all();
    }

    static void OnDisconnect(mosquitto*, void* obj, int rc) {
        MosquittoClient& self = Self(obj);
        std::lock_guard lock(self.m_mutex);
        self.m_connected = false;
        // An rc of 0 is a disconnect we asked for. After a refusal the broker's own reason is
        // worth more than this general one, so it stays.
        if (rc != 0 && !self.m_refused)
            self.m_lastError = "the connection to the broker ended";
    }

    static void OnMessage(mosquitto*, void* obj, const mosquitto_message* message) {
        MosquittoClient& self = Self(obj);
        std::lock_guard lock(self.m_mutex);
        std::string payload;
        // An empty message may have a null payload. The bytes are copied because the library frees
        // the message after the callback.
        if (message->payload && message->payloadlen > 0)
            payload.assign(static_cast<const char*>(message->payload),
                           static_cast<std::size_t>(message->payloadlen));
        self.m_inbox.push_back({message->topic ? message->topic : "", std::move(payload)});
        self.m_wake.notify_all();
    }

    // One attempt at the connection; false when it failed at once.
    bool Attempt(bool first) {
        const int rc = first ? mosquitto_connect(m_mosq, m_settings.host.c_str(), m_settings.port,
                                                 static_cast<int>(m_settings.keepAliveS))
                             : mosquitto_reconnect(m_mosq);
        // Success here only means that the connection is under way; the broker's answer reaches
        // OnConnect later, from mosquitto_loop.
        if (rc == MOSQ_ERR_SUCCESS)
            return true;
        std::lock_guard lock(m_mutex);
        // Failed keeps an earlier text for the general codes, so the last attempt's reason has to
        // go first.
        m_lastError.clear();
        Failed(rc, "the broker cannot be reached");
        return false;
    }

    // Why an attempt or the connection failed, by the library's code; a failed TLS handshake
    // (a certificate not trusted, a name that does not match) will not mend by waiting, so it
    // ends the wait for the first connection as a refusal does. Called with m_mutex held.
    void Failed(int rc, const char* otherwise) {
        if (rc == MOSQ_ERR_TLS) {
            m_lastError = "the TLS handshake with the broker failed (is its certificate from "
                          "the authority --cafile names, and for this host?)";
            m_everRefused = true;
            m_wake.notify_all();
        } else if (rc == MOSQ_ERR_ERRNO || rc == MOSQ_ERR_CONN_LOST || rc == MOSQ_ERR_NO_CONN) {
            if (m_lastError.empty())
                m_lastError = otherwise;
        } else {
            m_lastError = mosquitto_strerror(rc);
        }
    }

    void Run() {
        using Clock = std::chrono::steady_clock;
        bool first = true;
        // An attempt got through and the loop has a socket to serve; m_connected comes later, once
        // the broker accepts.
        bool socketOpen = false;
        Clock::time_point nextAttempt = Clock::now();
        unsigned failures = 0;
        while (!m_quit) {
            if (!socketOpen) {
                // Sleeping in short steps instead of the whole delay lets Close end the thread
                // promptly.
                if (Clock::now() < nextAttempt) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(LOOP_WAIT_MS));
                    continue;
                }
                socketOpen = Attempt(first);
                // mosquitto_reconnect reuses the host and port of an earlier mosquitto_connect, so
                // first stays true until one attempt succeeds.
                first = first && !socketOpen;
                if (!socketOpen) {
                    nextAttempt =
                        Clock::now() + std::chrono::milliseconds(MqttRetryDelayMs(++failures));
                    continue;
                }
            }
            // Called without m_mutex, since OnConnect, OnDisconnect and OnMessage run inside it
            // and lock it.
            const int rc = mosquitto_loop(m_mosq, LOOP_WAIT_MS, 1);
            bool refused = false;
            {
                std::lock_guard lock(m_mutex);
                // Only an accepted connection resets the back-off. Three failures in a row ask for
                // the delays of 1, 2 and 3; after a connection the next one asks for 1 again.
                if (m_connected)
                    failures = 0;
                // Taken and cleared together, so one refusal ends one attempt. The loop may return
                // success in the very turn that brought the refusal, hence the separate test
                // below.
                refused = m_refused;
                m_refused = false;
            }
            if (rc != MOSQ_ERR_SUCCESS || refused) {
                // The connection ended, or the broker refused it: the next attempt waits.
                {
                    std::lock_guard lock(m_mutex);
                    m_connected = false;
                    if (!refused)
                        Failed(rc, "the connection to the broker ended");
                }
                mosquitto_disconnect(m_mosq);
                socketOpen = false;
                nextAttempt =
                    Clock::now() + std::chrono::milliseconds(MqttRetryDelayMs(++failures));
            }
        }
        if (socketOpen && Connected()) {
            // What was queued goes out before the clean end.
            const Clock::time_point until =
                Clock::now() + std::chrono::milliseconds(CLOSE_FLUSH_MS);
            // Stops when nothing is left to write, when the time is up or at the first error, so a
            // dead connection cannot hold up Close for long.
            while (mosquitto_want_write(m_mosq) && Clock::now() < until &&
                   mosquitto_loop(m_mosq, LOOP_WAIT_MS, 1) == MOSQ_ERR_SUCCESS) {
            }
            mosquitto_disconnect(m_mosq);
            mosquitto_loop(m_mosq, LOOP_WAIT_MS, 1);
        }
        std::lock_guard lock(m_mutex);
        m_connected = false;
    }

    // A copy that does not change after construction, so the network thread reads it without the
    // lock.
    MqttSettings m_settings;
    mosquitto* m_mosq = nullptr;
    std::thread m_thread;
    std::atomic<bool> m_quit{false};

    // Guards the fields below it, which the network thread and the callers share.
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<MqttMessage> m_inbox;
    bool m_connected = false;
    bool m_refused = false;     // by the last answer, for the network loop
    bool m_everRefused = false; // or a TLS failure, since the last connection: WaitConnected
    std::uint64_t m_connections = 0;
    std::string m_lastError;
};

} // namespace

// A client returned here has only started trying; WaitConnected tells whether the broker accepted.
// On nullptr, error holds the reason.
std::unique_ptr<MqttClient> OpenMqttClient(const MqttSettings& settings, std::string& error) {
    auto client = std::make_unique<MosquittoClient>(settings);
    if (!client->Prepare(error))
        return nullptr;
    return client;
}

} // namespace plat
