// Parses roxu-sim's command line into SimOptions.
#include "sim/SimOptions.h"

#include "sim/SimConstants.h"

#include <arpa/inet.h>
#include <charconv>
#include <limits>

namespace sim {

namespace {

// Longest pause a switch may ask for, and the most bytes a flood may send.
constexpr std::uint64_t MAX_PAUSE_MS = 3600 * 1000;
constexpr std::uint64_t MAX_FLOOD_BYTES = std::uint64_t{1} << 40;
constexpr std::uint64_t MAX_COUNT = std::numeric_limits<std::uint32_t>::max();
// Addresses 127.0.0.0/8: the first byte is 127.
constexpr std::uint8_t LOOPBACK_FIRST_BYTE = 127;

bool ParseNumber(const std::string& text, std::uint64_t low, std::uint64_t high,
                 std::uint64_t& out) {
    std::uint64_t value = 0;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc() || ptr != end || text.empty() || value < low || value > high)
        return false;
    out = value;
    return true;
}

enum class Kind { Flag, Count, Pause, Seconds, Bytes, Model, Port, Seed, Address };

struct Switch {
    const char* name;
    Kind kind;
};

constexpr Switch SWITCHES[] = {
    {"help", Kind::Flag},
    {"address", Kind::Address},
    {"port", Kind::Port},
    {"model", Kind::Model},
    {"seed", Kind::Seed},
    {"max-connections", Kind::Count},
    {"exit-after-seconds", Kind::Seconds},
    {"silent", Kind::Flag},
    {"answer-from", Kind::Count},
    {"delay", Kind::Pause},
    {"drip", Kind::Pause},
    {"close-after", Kind::Count},
    {"reset-after", Kind::Count},
    {"silent-after-check", Kind::Flag},
    {"close-on-check", Kind::Flag},
    {"close-mid-echo", Kind::Flag},
    {"wrong-echo", Kind::Flag},
    {"long-strings", Kind::Flag},
    {"garbage", Kind::Flag},
    {"huge-values", Kind::Flag},
    {"flood", Kind::Bytes},
};

} // namespace

bool SimOptions::Parse(const std::vector<std::string>& args, std::string& error) {
    *this = SimOptions{};
    port = DEFAULT_PORT;
    model = DEFAULT_MODEL;
    std::string positional;
    std::string named;

    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg.rfind("--", 0) != 0) {
            if (!positional.empty()) {
                error = "more than one address: " + arg;
                return false;
            }
            positional = arg;
            continue;
        }
        std::string name = arg.substr(2);
        std::string value;
        bool hasValue = false;
        if (auto eq = name.find('='); eq != std::string::npos) {
            value = name.substr(eq + 1);
            name.resize(eq);
            hasValue = true;
        }
        const Switch* sw = nullptr;
        for (const Switch& s : SWITCHES) {
            if (name == s.name) sw = &s;
        }
        if (!sw) {
            error = "unknown switch: " + arg;
            return false;
        }
        if (sw->kind == Kind::Flag) {
            if (hasValue) {
                error = "--" + name + " takes no value";
                return false;
            }
        } else if (!hasValue) {
            if (i + 1 >= args.size()) {
                error = "--" + name + " needs a value";
                return false;
            }
            value = args[++i];
        }

        std::uint64_t n = 0;
        bool ok = true;
        switch (sw->kind) {
        case Kind::Flag: break;
        case Kind::Count: ok = ParseNumber(value, 1, MAX_COUNT, n); break;
        case Kind::Pause: ok = ParseNumber(value, 0, MAX_PAUSE_MS, n); break;
        case Kind::Seconds: ok = ParseNumber(value, 1, MAX_PAUSE_MS / 1000, n); break;
        case Kind::Bytes: ok = ParseNumber(value, 1, MAX_FLOOD_BYTES, n); break;
        case Kind::Model:
            ok = ParseNumber(value, 0, std::numeric_limits<std::int32_t>::max(), n);
            break;
        case Kind::Port: ok = ParseNumber(value, 1, 65535, n); break;
        case Kind::Seed: ok = ParseNumber(value, 0, MAX_COUNT, n); break;
        case Kind::Address:
            if (!named.empty()) {
                error = "--address given twice";
                return false;
            }
            named = value;
            break;
        }
        if (!ok) {
            error = "bad value for --" + name + ": " + value;
            return false;
        }

        if (name == "help") help = true;
        else if (name == "port") port = static_cast<std::uint16_t>(n);
        else if (name == "model") model = static_cast<int>(n);
        else if (name == "seed") seed = n;
        else if (name == "max-connections") maxConnections = n;
        else if (name == "exit-after-seconds") exitAfterSeconds = n;
        else if (name == "silent") silent = true;
        else if (name == "answer-from") answerFrom = n;
        else if (name == "delay") delayMs = n;
        else if (name == "drip") dripMs = n;
        else if (name == "close-after") closeAfter = n;
        else if (name == "reset-after") resetAfter = n;
        else if (name == "silent-after-check") silentAfterCheck = true;
        else if (name == "close-on-check") closeOnCheck = true;
        else if (name == "close-mid-echo") closeMidEcho = true;
        else if (name == "wrong-echo") wrongEcho = true;
        else if (name == "long-strings") longStrings = true;
        else if (name == "garbage") garbage = true;
        else if (name == "huge-values") hugeValues = true;
        else if (name == "flood") floodBytes = n;
    }
    if (help) return true;

    if (!positional.empty() && !named.empty()) {
        error = "give the address either as an argument or with --address, not both";
        return false;
    }
    address = !named.empty() ? named : !positional.empty() ? positional : DEFAULT_ADDRESS;
    in_addr parsed{};
    if (inet_pton(AF_INET, address.c_str(), &parsed) != 1) {
        error = "not an IPv4 address: " + address;
        return false;
    }
    addressBytes = parsed.s_addr;
    // A bare address must be a loopback one, so that a slip of the keyboard never puts a
    // misbehaving robot on a real network; --address says the user means it.
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&parsed.s_addr);
    if (named.empty() && bytes[0] != LOOPBACK_FIRST_BYTE) {
        error = "refusing to listen on " + address +
                " outside 127.0.0.0/8; name it with --address to insist";
        return false;
    }
    return true;
}

const char* SimOptions::Usage() {
    return "usage: roxu-sim [ADDRESS] [switches]\n"
           "A simulated ROXU robot: listens on ADDRESS (default 127.0.0.1), port 21002, serves\n"
           "one connection after another, and prints every command it receives on stdout,\n"
           "one per line (bytes outside printable ASCII, a backslash and a leading '#' are\n"
           "written as \\xHH or \\\\). Lines starting with '#' are the simulator's own notes:\n"
           "'# listening on A:P', '# connected from A:P', '# closed', '# stopped'.\n"
           "A bare ADDRESS must lie in 127.0.0.0/8; --address ADDR allows any address.\n"
           "Queries 'PRINT:%d:NAME' are answered with the query text and the value, each\n"
           "NUL-terminated; every other command with 'OK'. Variables: RoxuType, Batt_Rest,\n"
           "Wait, Pink_Ball, ROXUNE, Distance, Distance_Cliff; any other name reads as 0.\n"
           "\n"
           "  --address ADDR          listen on ADDR, loopback or not\n"
           "  --port N                listen on port N instead of 21002 (for tools)\n"
           "  --seed N                seed of the changing values (default 1)\n"
           "  --max-connections N     exit after serving N connections\n"
           "  --exit-after-seconds S  exit S seconds after start, even mid-connection\n"
           "  --help                  this text\n"
           "\n"
           "Misbehaviour (counts are per connection; 'messages' are NUL-terminated strings\n"
           "received, queries and commands alike):\n"
           "  --model N               answer RoxuType with N instead of 7\n"
           "  --silent                accept, read and log, never answer\n"
           "  --answer-from N         the first N-1 RoxuType queries get no answer\n"
           "  --delay MS              send each answer MS milliseconds after its command\n"
           "  --drip MS               send answers one byte at a time, MS ms after each byte\n"
           "  --close-after N         answer N messages, then close the connection\n"
           "  --reset-after N         answer N messages, then reset it (RST, SO_LINGER 0)\n"
           "  --silent-after-check    answer nothing after the first RoxuType answer\n"
           "  --close-on-check        close the connection when a RoxuType query arrives\n"
           "The following spare the RoxuType answer, so a client gets past its model check:\n"
           "  --close-mid-echo        send half the echo of the first other query, then close\n"
           "  --wrong-echo            echo queries with their last character changed\n"
           "  --long-strings          stretch every answer string to 10000 bytes before its\n"
           "                          NUL, with the digits 0123456789 over and over\n"
           "  --garbage               answer every string with the bytes 0x01 to 0xFF\n"
           "  --huge-values           values beyond 64 bits: 23 nines, then minus 23 nines, by turns\n"
           "  --flood BYTES           on connecting, send BYTES of unsolicited 'NOISE:' strings\n"
           "                          (answers go between them)\n";
}

} // namespace sim
