// The probe of many hosts: one select loop over non-blocking sockets, in sets of at most 64.
#include "robots/HostProber.h"

#include "link/RobotLink.h"
#include "link/RobotVocabulary.h"
#include "platform/Winsock.h"

#include <algorithm>
#include <cstring>

using namespace plat;

namespace {

// One wait on the sockets lasts at most this long, so that an interrupt is seen soon.
constexpr unsigned WAIT_SLICE_MS = 50;
// With more sockets than one set holds, every set but the last is only looked at, and the
// last waits this long at most, so that an answer in any set waits no longer than that.
constexpr unsigned SHARED_WAIT_SLICE_MS = 5;
// Bytes taken from a socket per read.
constexpr int READ_CHUNK_BYTES = 256;
// The longest string the link reads before it cuts it.
constexpr std::size_t REPLY_STRING_MAX = QUERY_REPLY_SIZE - 1;

enum class Stage { Connecting, Asking, Pausing, Done };

// The strings of an answer, cut where the link's ReadString cuts them: at a NUL, or after
// as many characters as its buffer holds.
class ReplyStrings {
public:
    void Clear() {
        m_current.clear();
        m_strings.clear();
    }
    void Feed(const char* bytes, int count) {
        for (int i = 0; i < count; ++i) {
            if (bytes[i] == '\0') {
                m_strings.push_back(m_current);
                m_current.clear();
                continue;
            }
            m_current += bytes[i];
            if (m_current.size() == REPLY_STRING_MAX) {
                m_strings.push_back(m_current);
                m_current.clear();
            }
        }
    }
    const std::vector<std::string>& Strings() const { return m_strings; }
    // The string still being read.
    const std::string& Current() const { return m_current; }

private:
    std::string m_current;
    std::vector<std::string> m_strings;
};

struct Probe {
    IpAddress4 address{};
    SOCKET socket = INVALID_SOCKET;
    Stage stage = Stage::Connecting;
    std::uint64_t deadline = 0;
    std::uint64_t resumeAt = 0; // end of the pause before the next model-check attempt
    int attempts = 0;           // model-check questions asked
    bool askingBattery = false;
    char command[QUERY_COMMAND_SIZE] = "";
    ReplyStrings reply;
    int model = NO_ANSWER;
    std::optional<int> battery;
};

bool Contains(const plat::fd_set& set, SOCKET s) {
    return std::find(set.fd_array, set.fd_array + set.fd_count, s) != set.fd_array + set.fd_count;
}

void Add(plat::fd_set& set, SOCKET s) {
    set.fd_array[set.fd_count++] = s;
}

class Prober {
public:
    Prober(unsigned timeoutMs, const ProbeWatch& watch, ProbeOutcome& outcome)
        : m_timeoutMs(timeoutMs), m_watch(watch), m_out(outcome) {}

    // Opens a socket and starts its connect; false when no socket can be had now.
    bool Start(Probe& p, std::uint64_t now) {
        p.socket = socket(AF_INET, SOCK_STREAM, 0);
        if (p.socket == INVALID_SOCKET)
            return false;
        p.deadline = now + m_timeoutMs;
        plat::u_long nonBlocking = 1;
        if (ioctlsocket(p.socket, FIONBIO, &nonBlocking) == SOCKET_ERROR) {
            Finish(p);
            return true;
        }
        sockaddr_in peer;
        std::memset(&peer, 0, sizeof peer);
        peer.sin_family = AF_INET;
        peer.sin_port = htons(ROBOT_PORT);
        std::memcpy(&peer.sin_addr, p.address.bytes, sizeof p.address.bytes);
        if (connect(p.socket, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) == 0)
            Connected(p, now);
        else if (WSAGetLastError() == WSAEWOULDBLOCK)
            p.stage = Stage::Connecting;
        else
            Finish(p);
        return true;
    }

    void Connected(Probe& p, std::uint64_t now) { AskModel(p, now); }

    // The link's attempt: what waits on the socket is thrown away, then the question goes.
    void AskModel(Probe& p, std::uint64_t) {
        ++p.attempts;
        Ask(p, MODEL_VARIABLE);
    }

    void Ask(Probe& p, const char* variable) {
        if (!Drain(p))
            return;
        p.reply.Clear();
        if (!FormatQuery(p.command, variable) ||
            send(p.socket, p.command, static_cast<int>(std::strlen(p.command)) + 1, 0) ==
                SOCKET_ERROR) {
            Finish(p);
            return;
        }
        p.stage = Stage::Asking;
    }

    // False when the connection has ended (the probe is then finished).
    bool Drain(Probe& p) {
        char bytes[READ_CHUNK_BYTES];
        for (int dropped = 0; dropped < DRAIN_MAX_BYTES;) {
            const int r = recv(p.socket, bytes, sizeof bytes, 0);
            if (r > 0) {
                dropped += r;
                continue;
            }
            if (r == SOCKET_ERROR && WSAGetLastError() == WSAEWOULDBLOCK)
                return true;
            Finish(p);
            return false;
        }
        return true;
    }

    void Readable(Probe& p, std::uint64_t now) {
        char bytes[READ_CHUNK_BYTES];
        const int r = recv(p.socket, bytes, sizeof bytes, 0);
        if (r == SOCKET_ERROR && WSAGetLastError() == WSAEWOULDBLOCK)
            return;
        if (r <= 0) {
            Finish(p);
            return;
        }
        p.reply.Feed(bytes, r);
        const std::vector<std::string>& strings = p.reply.Strings();
        if (strings.empty()) {
            // An echo that has already gone wrong can only fail: no need to wait for its end.
            const std::string& begun = p.reply.Current();
            const std::size_t n = std::min(begun.size(), std::strlen(p.command));
            if (begun.compare(0, n, p.command, n) != 0)
                Answered(p, NO_ANSWER, now);
            return;
        }
        int value = NO_ANSWER;
        if (EchoMatches(strings[0].c_str(), p.command)) {
            if (strings.size() < 2)
                return;
            value = ParseValueText(strings[1].c_str());
        }
        Answered(p, value, now);
    }

    // The model check's rule: no answer (-1) is tried again after the link's pause, as many
    // times as the link tries; 7 gets the battery question; any other model ends the probe.
    void Answered(Probe& p, int value, std::uint64_t now) {
        if (p.askingBattery) {
            if (value != NO_ANSWER)
                p.battery = value;
            Finish(p);
            return;
        }
        if (value == NO_ANSWER) {
            if (p.attempts >= MODEL_CHECK_ATTEMPTS) {
                Finish(p);
                return;
            }
            p.stage = Stage::Pausing;
            p.resumeAt = now + MODEL_CHECK_PAUSE_MS;
            return;
        }
        p.model = value;
        if (value != SUPPORTED_MODEL) {
            Finish(p);
            return;
        }
        p.askingBattery = true;
        Ask(p, VAR_BATTERY);
    }

    // Closes the socket as the link closes its own, and keeps what the host answered.
    void Finish(Probe& p) {
        if (p.socket != INVALID_SOCKET) {
            shutdown(p.socket, SD_SEND);
            shutdown(p.socket, SD_RECEIVE);
            closesocket(p.socket);
            p.socket = INVALID_SOCKET;
        }
        if (p.stage != Stage::Done && p.model != NO_ANSWER) {
            m_out.found.push_back({p.address, p.model, p.battery});
            if (m_watch.found)
                m_watch.found(m_out.found.back());
        }
        p.stage = Stage::Done;
    }

private:
    unsigned m_timeoutMs;
    const ProbeWatch& m_watch;
    ProbeOutcome& m_out;
};

} // namespace

ProbeOutcome ProbeHosts(const std::vector<IpAddress4>& hosts, unsigned timeoutMs,
                        const ProbeWatch& watch, std::size_t maxInFlight) {
    ProbeOutcome outcome;
    // Windows Sockets must be started before the first socket, and is cleaned up after the
    // last; elsewhere both do nothing.
    WSADATA data;
    if (WSAStartup(MAKEWORD(1, 1), &data) != 0) {
        outcome.error = LINK_ERR_STARTUP;
        return outcome;
    }
    struct CleanUp {
        ~CleanUp() { WSACleanup(); }
    } cleanUp;
    Prober prober(timeoutMs, watch, outcome);
    std::vector<Probe> active;
    std::size_t next = 0;
    std::size_t finished = 0;
    std::size_t reported = 0;
    maxInFlight = std::max<std::size_t>(maxInFlight, 1);

    auto sweep = [&] {
        const auto done = std::remove_if(active.begin(), active.end(),
                                         [](const Probe& p) { return p.stage == Stage::Done; });
        finished += static_cast<std::size_t>(active.end() - done);
        active.erase(done, active.end());
    };
    auto closeAll = [&] {
        for (Probe& p : active)
            prober.Finish(p);
        sweep();
    };

    while (next < hosts.size() || !active.empty()) {
        if (watch.interrupted && watch.interrupted()) {
            closeAll();
            outcome.interrupted = true;
            break;
        }
        std::uint64_t now = TickCountMs();
        while (active.size() < maxInFlight && next < hosts.size()) {
            Probe p;
            p.address = hosts[next];
            if (!prober.Start(p, now)) {
                // Out of sockets: wait for some to close, unless none is open to wait for.
                if (!active.empty())
                    break;
                ++outcome.notProbed;
                ++finished;
                ++next;
                continue;
            }
            ++next;
            active.push_back(std::move(p));
        }

        // Time's up for some; others come out of the pause between model-check attempts.
        now = TickCountMs();
        std::uint64_t nearest = UINT64_MAX;
        for (Probe& p : active) {
            if (p.stage == Stage::Done)
                continue;
            if (now >= p.deadline) {
                prober.Finish(p);
                continue;
            }
            if (p.stage == Stage::Pausing && now >= p.resumeAt)
                prober.AskModel(p, now);
            if (p.stage == Stage::Done)
                continue;
            nearest = std::min(nearest, p.deadline);
            if (p.stage == Stage::Pausing)
                nearest = std::min(nearest, p.resumeAt);
        }
        sweep();

        std::vector<Probe*> waiting;
        for (Probe& p : active) {
            if (p.stage == Stage::Connecting || p.stage == Stage::Asking)
                waiting.push_back(&p);
        }
        const std::size_t sets = (waiting.size() + SOCKET_SET_SIZE - 1) / SOCKET_SET_SIZE;
        const unsigned slice = sets > 1 ? SHARED_WAIT_SLICE_MS : WAIT_SLICE_MS;
        const unsigned waitMs = nearest == UINT64_MAX
                                    ? 0
                                    : static_cast<unsigned>(std::min<std::uint64_t>(
                                          nearest > now ? nearest - now : 0, slice));
        if (sets == 0 && !active.empty())
            Sleep(waitMs);

        bool anyReady = false;
        for (std::size_t set = 0; set < sets && outcome.error.empty(); ++set) {
            plat::fd_set readable{}, writable{}, failed{};
            const std::size_t first = set * SOCKET_SET_SIZE;
            const std::size_t last = std::min(waiting.size(), first + SOCKET_SET_SIZE);
            for (std::size_t i = first; i < last; ++i) {
                const Probe& p = *waiting[i];
                if (p.stage == Stage::Asking) {
                    Add(readable, p.socket);
                } else {
                    Add(writable, p.socket);
                    Add(failed, p.socket);
                }
            }
            const unsigned ms = set + 1 == sets && !anyReady ? waitMs : 0;
            const plat::timeval timeout{static_cast<long>(ms / 1000),
                                        static_cast<long>(ms % 1000) * 1000};
            const int r = select(0, &readable, &writable, &failed, &timeout);
            if (r == SOCKET_ERROR) {
                // A signal ends the wait early; the loop then looks at the interrupt.
                if (WSAGetLastError() != WSAEINTR)
                    outcome.error = "waiting on the sockets failed (error " +
                                    std::to_string(WSAGetLastError()) + ")";
                break;
            }
            if (r == 0)
                continue;
            anyReady = true;
            const std::uint64_t at = TickCountMs();
            for (std::size_t i = first; i < last; ++i) {
                Probe& p = *waiting[i];
                if (p.stage == Stage::Asking && Contains(readable, p.socket))
                    prober.Readable(p, at);
                else if (p.stage == Stage::Connecting && Contains(writable, p.socket))
                    prober.Connected(p, at);
                else if (p.stage == Stage::Connecting && Contains(failed, p.socket))
                    prober.Finish(p);
            }
        }
        sweep();
        if (!outcome.error.empty()) {
            closeAll();
            break;
        }
        if (watch.progress && finished != reported) {
            reported = finished;
            watch.progress(finished, hosts.size());
        }
    }
    return outcome;
}
