// Parses roxu-sim's command line into SimOptions.
#include "sim/SimOptions.h"

#include "sim/SimConstants.h"

#include <arpa/inet.h>
#include <charconv>
#include <cstring>
#include <limits>
#include <utility>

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
    {"flood-forever", Kind::Flag},
    {"flood-after", Kind::Count},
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
            if (name == s.name)
                sw = &s;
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
        case Kind::Flag:
            break;
        case Kind::Count:
            ok = ParseNumber(value, 1, MAX_COUNT, n);
            break;
        case Kind::Pause:
            ok = ParseNumber(value, 0, MAX_PAUSE_MS, n);
            break;
        case Kind::Seconds:
            ok = ParseNumber(value, 1, MAX_PAUSE_MS / 1000, n);
            break;
        case Kind::Bytes:
            ok = ParseNumber(value, 1, MAX_FLOOD_BYTES, n);
            break;
        case Kind::Model:
            ok = ParseNumber(value, 0, std::numeric_limits<std::int32_t>::max(), n);
            break;
        case Kind::Port:
            ok = ParseNumber(value, 1, 65535, n);
            break;
        case Kind::Seed:
            ok = ParseNumber(value, 0, MAX_COUNT, n);
            break;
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

        if (name == "help")
            help = true;
        else if (name == "port")
            port = static_cast<std::uint16_t>(n);
        else if (name == "model")
            model = static_cast<int>(n);
        else if (name == "seed")
            seed = n;
        else if (name == "max-connections")
            maxConnections = n;
        else if (name == "exit-after-seconds")
            exitAfterSeconds = n;
        else if (name == "silent")
            silent = true;
        else if (name == "answer-from")
            answerFrom = n;
        else if (name == "delay")
            delayMs = n;
        else if (name == "drip")
            dripMs = n;
        else if (name == "close-after")
            closeAfter = n;
        else if (name == "reset-after")
            resetAfter = n;
        else if (name == "silent-after-check")
            silentAfterCheck = true;
        else if (name == "close-on-check")
            closeOnCheck = true;
        else if (name == "close-mid-echo")
            closeMidEcho = true;
        else if (name == "wrong-echo")
            wrongEcho = true;
        else if (name == "long-strings")
            longStrings = true;
        else if (name == "garbage")
            garbage = true;
        else if (name == "huge-values")
            hugeValues = true;
        else if (name == "flood")
            floodBytes = n;
        else if (name == "flood-forever")
            floodForever = true;
        else if (name == "flood-after")
            floodAfter = n;
    }
    if (help)
        return true;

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

std::string SimOptions::Usage() {
    std::string text = R"(usage: roxu-sim [ADDRESS] [switches]
A simulated ROXU robot. Listens on ADDRESS (default {address}), port {port}, and
serves one connection after another until SIGTERM or SIGINT (exit code {ok}; {nolisten} when
it cannot listen, {badargs} for a bad command line). A bare ADDRESS must lie in
127.0.0.0/8; --address ADDR allows any address.

Every NUL-terminated command received is printed on stdout, one line each, at
most {linemax} bytes of it (the rest is dropped and noted). Bytes outside printable
ASCII and a leading '{mark}' are written as \xHH, a backslash as \\. Lines
starting with '{mark} ' are the simulator's own notes: listening on A:P, connected
from A:P, closed, closed by peer, reset, connection lost, stopped, and others.

A query '{query}NAME' is answered with its own text and then the value as
decimal text, each NUL-terminated; every other command with '{ack}'. Values:
  {model}        {modelvalue} (see --model)
  {battery}       {batterystart}, less 1 every {drainsec} s since start, never below {batteryfloor}
  {wait}            1 while walking or turning (until {stopwalk}), for
                  {actionms} ms after {playaction}<name>, {posturems} ms after STAND, SIT or
                  LIE, {headms} ms after a head move; 0 otherwise
  {pink}       0 or 1, drawn anew every {pinkms} ms
  {bone}          0 or 1, drawn anew every {bonems} ms
  {distance}        {distmin} to {distmax} (mm), moving smoothly
  {cliff}  {cliffmin} to {cliffmax} (mm), drawn anew every {cliffms} ms
  any other name  {unknown}

  --address ADDR          listen on ADDR, loopback or not
  --port N                listen on port N instead of {port} (for tools)
  --seed N                seed of the changing values (default {seed})
  --max-connections N     exit after serving N connections
  --exit-after-seconds S  exit S seconds after start, even mid-connection
  --help                  this text

Misbehaviour (counts are per connection; 'messages' are NUL-terminated strings
received, queries and commands alike):
  --model N               answer {model} with N instead of {modelvalue}
  --silent                accept, read and log, never answer
  --answer-from N         the first N-1 {model} queries get no answer
  --delay MS              send each answer MS milliseconds after its command
  --drip MS               send every byte on its own, MS ms after the one before
  --close-after N         answer N messages, then close the connection
  --reset-after N         answer N messages, then reset it (RST, SO_LINGER 0)
  --silent-after-check    answer nothing after the first {model} answer
  --close-on-check        close the connection when a {model} query arrives
The following spare the {model} answer, so a client gets past its model check:
  --close-mid-echo        send half the echo of the first other query, then close
  --wrong-echo            echo queries with their last character changed
  --long-strings          stretch every answer string to {longbytes} bytes before its
                          NUL, with the characters {filler} over and over
  --garbage               answer every string with the bytes 0x01 to 0xFF
  --huge-values           values beyond 64 bits: {huge}, then the same
                          negative, by turns
  --flood BYTES           on connecting, send BYTES of unsolicited '{flood}' strings
                          (answers go between them)
  --flood-forever         the same flood without end, for as long as the client stays
  --flood-after N         start the flood once N messages have come instead
)";
    const std::pair<const char*, std::string> fields[] = {
        {"{address}", DEFAULT_ADDRESS},
        {"{port}", std::to_string(DEFAULT_PORT)},
        {"{ok}", std::to_string(EXIT_ORDERLY)},
        {"{nolisten}", std::to_string(EXIT_CANNOT_LISTEN)},
        {"{badargs}", std::to_string(EXIT_BAD_COMMAND_LINE)},
        {"{linemax}", std::to_string(MAX_COMMAND_BYTES)},
        {"{mark}", std::string(1, NOTE_MARK)},
        {"{query}", QUERY_PREFIX},
        {"{ack}", ACK_TEXT},
        {"{model}", MODEL_VARIABLE},
        {"{modelvalue}", std::to_string(DEFAULT_MODEL)},
        {"{battery}", VAR_BATTERY},
        {"{batterystart}", std::to_string(BATTERY_START_PERCENT)},
        {"{drainsec}", std::to_string(BATTERY_DRAIN_MS_PER_PERCENT / 1000)},
        {"{batteryfloor}", std::to_string(BATTERY_FLOOR_PERCENT)},
        {"{wait}", VAR_WAIT},
        {"{stopwalk}", STOP_WALK},
        {"{actionms}", std::to_string(ACTION_BUSY_MS)},
        {"{playaction}", PLAY_ACTION_PREFIX},
        {"{posturems}", std::to_string(POSTURE_BUSY_MS)},
        {"{headms}", std::to_string(HEAD_BUSY_MS)},
        {"{pink}", VAR_PINK_BALL},
        {"{pinkms}", std::to_string(PINK_BALL_SLOT_MS)},
        {"{bone}", VAR_BONE},
        {"{bonems}", std::to_string(BONE_SLOT_MS)},
        {"{distance}", VAR_DISTANCE},
        {"{distmin}", std::to_string(DISTANCE_MIN_MM)},
        {"{distmax}", std::to_string(DISTANCE_MIN_MM + DISTANCE_SPAN_MM)},
        {"{cliff}", VAR_CLIFF},
        {"{cliffmin}", std::to_string(CLIFF_MIN_MM)},
        {"{cliffmax}", std::to_string(CLIFF_MIN_MM + CLIFF_SPAN_MM)},
        {"{cliffms}", std::to_string(CLIFF_SLOT_MS)},
        {"{unknown}", std::to_string(UNKNOWN_VARIABLE_VALUE)},
        {"{seed}", std::to_string(SimOptions{}.seed)},
        {"{longbytes}", std::to_string(LONG_STRING_BYTES)},
        {"{filler}", LONG_STRING_FILLER},
        {"{huge}", HUGE_VALUE_DIGITS},
        {"{flood}", FLOOD_PREFIX},
    };
    for (const auto& [field, value] : fields) {
        for (auto at = text.find(field); at != std::string::npos; at = text.find(field, at))
            text.replace(at, std::strlen(field), value);
    }
    return text;
}

} // namespace sim
