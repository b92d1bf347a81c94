// Parses roxu-sim's command line into SimOptions: each switch defined once, with its check and
// its line of --help.
#include "sim/SimOptions.h"

#include "link/AddressText.h"

#include "sim/SimConstants.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstring>
#include <limits>

namespace sim {

namespace {

// Longest pause a switch may ask for, and the most bytes a flood may send.
constexpr std::uint64_t MAX_PAUSE_MS = 3600 * 1000;
// The shift is done on a 64-bit one, since 2 to the power 40 doesn't fit in 32 bits.
constexpr std::uint64_t MAX_FLOOD_BYTES = std::uint64_t{1} << 40;
// Counts are held in 64 bits but bounded to 32, which leaves ample room when they are compared
// with running totals or turned into signed times.
constexpr std::uint64_t MAX_COUNT = std::numeric_limits<std::uint32_t>::max();
constexpr int MAX_MODEL = std::numeric_limits<std::int32_t>::max();
constexpr std::uint16_t MAX_PORT = 65535;
// Addresses 127.0.0.0/8: the first byte is 127.
constexpr std::uint32_t LOOPBACK_FIRST_BYTE = 127;
constexpr const char* PROGRAM = "roxu-sim";

std::string Text(std::int64_t n) {
    return std::to_string(n);
}

// Numbers are plain decimal digits: no sign, no spaces, no 0x, which the library's own
// conversion would let through.
const CLI::Validator DECIMAL(
    [](std::string& text) -> std::string {
        // The test for empty text is needed because all_of is true for an empty range. For CLI11
        // an empty result means the text is accepted, and other text is the reason for refusing
        // it.
        if (!text.empty() &&
            std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return {};
        return "not a decimal number: " + text;
    },
    "", "DECIMAL");

// A number switch: decimal, between low and high.
template <typename T>
CLI::Option* AddNumber(CLI::App& app, const std::string& name, T& into, T low, T high,
                       const std::string& placeholder, const std::string& help) {
    // Both limits are allowed values, so a port of 1 or 65535 passes and 0 does not. The option
    // writes through the reference during parsing, so the target must outlive the app. Emptying
    // the range's description keeps the limits out of the help, where the placeholder stands
    // instead.
    return app.add_option(name, into, help)
        ->check(DECIMAL)
        ->check(CLI::Range(low, high).description(""))
        ->type_name(placeholder);
}

// Dotted IPv4 text, read as strictly as roxu reads a typed address, to its bytes in network
// order (the first byte first in memory) and its first byte.
bool ParseDottedQuad(const std::string& text, std::uint32_t& networkOrder,
                     std::uint32_t& firstByte) {
    // On failure both outputs keep what they held, so a caller must look at the result before
    // using them.
    IpAddress4 address{};
    if (!ParseExactAddress(text, address))
        return false;
    std::memcpy(&networkOrder, address.bytes, sizeof networkOrder);
    firstByte = address.bytes[0];
    return true;
}

// The numbers and names come from the constants, so the help follows a change to them. The spacing
// does not: in the table of values each name and its blanks fill 16 columns by hand, so a name of
// another length needs its blanks adjusted.
std::string Description() {
    // A std::string is needed here because two character pointers can't be joined with +.
    const std::string model = MODEL_VARIABLE;
    return "A simulated ROXU robot. Listens on ADDRESS (default " + std::string(DEFAULT_ADDRESS) +
           "), port " + Text(DEFAULT_PORT) +
           ", and\nserves one connection after another until SIGTERM or SIGINT (exit code " +
           Text(EXIT_ORDERLY) + "; " + Text(EXIT_CANNOT_LISTEN) + " when\nit cannot listen, " +
           Text(EXIT_BAD_COMMAND_LINE) + " for a bad command line, " + Text(EXIT_NO_PANEL) +
           " when --panel's program cannot start).\nA bare ADDRESS must lie in 127.0.0.0/8; "
           "--address ADDR "
           "allows any address.\n\nEvery NUL-terminated command received is printed on stdout, "
           "one line each, at\nmost " +
           Text(MAX_COMMAND_BYTES) +
           " bytes of it (the rest is dropped and noted). Bytes outside printable\nASCII and a "
           "leading '" +
           NOTE_MARK + "' are written as \\xHH, a backslash as \\\\. Lines\nstarting with '" +
           NOTE_MARK +
           " ' are the simulator's own notes: listening on A:P, connected\nfrom A:P, closed, "
           "closed by peer, reset, connection lost, stopped, and others.\nWith --timestamps each "
           "line starts with the monotonic clock in milliseconds\nwith three decimals and a "
           "space, e.g. '5123.456 PLAY:ACTION:SIT'.\n\nA query '" +
           QUERY_PREFIX +
           "NAME' is answered with its own text and then the value as\ndecimal text, each "
           "NUL-terminated; every other command with '" +
           ACK_TEXT + "'. Values:\n  " + model + "        " + Text(DEFAULT_MODEL) +
           " (see --model)\n  " + VAR_BATTERY + "       " + Text(BATTERY_START_PERCENT) +
           ", less 1 every " + Text(BATTERY_DRAIN_MS_PER_PERCENT / 1000) +
           " s since start, never below " + Text(BATTERY_FLOOR_PERCENT) + "\n  " + VAR_WAIT +
           "            1 while walking or turning (until " + STOP_WALK +
           "), for\n                  " + Text(ACTION_BUSY_MS) + " ms after " + PLAY_ACTION_PREFIX +
           "<name>, " + Text(POSTURE_BUSY_MS) + " ms after STAND, SIT or\n                  LIE, " +
           Text(HEAD_BUSY_MS) + " ms after a head move; 0 otherwise\n  " + VAR_PINK_BALL +
           "       0 or 1, drawn anew every " + Text(PINK_BALL_SLOT_MS) +
           " ms (see --ball-after)\n  " + VAR_BONE + "          0 or 1, drawn anew every " +
           Text(BONE_SLOT_MS) + " ms\n  " + VAR_DISTANCE + "        " + Text(DISTANCE_MIN_MM) +
           " to " + Text(DISTANCE_MIN_MM + DISTANCE_SPAN_MM) + " (mm), moving smoothly\n  " +
           VAR_CLIFF + "  " + Text(CLIFF_MIN_MM) + " to " + Text(CLIFF_MIN_MM + CLIFF_SPAN_MM) +
           " (mm), drawn anew every " + Text(CLIFF_SLOT_MS) + " ms\n  any other name  " +
           Text(UNKNOWN_VARIABLE_VALUE) + "\n";
}

// Defines every switch on app, each writing its own field of o; named and positional take
// the two ways of giving the address, which Parse reconciles.
void Define(CLI::App& app, SimOptions& o, std::string& named, std::string& positional) {
    const std::string model = MODEL_VARIABLE;
    // A later switch wins over an earlier one; a flag takes no value.
    app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    // CLI11 copies these defaults into an option when it is added, so they have to be set before
    // the first switch below. Without this one a flag would accept a form such as --silent=false.
    app.option_defaults()->disable_flag_override();
    // This replaces the library's own help flag, so the short form -h is not a switch here.
    app.set_help_flag("--help", "this text");

    // The positional text goes to a string of its own, not straight to o.address, because Parse
    // must know which way the address was given to decide whether it has to be loopback.
    app.add_option("ADDRESS", positional, "listen on ADDRESS, which must lie in 127.0.0.0/8")
        ->type_name("");
    // This switch departs from the rule that the last one wins: giving --address twice is an
    // error, so that no address is silently passed over.
    app.add_option("--address", named, "listen on ADDR, loopback or not")
        ->type_name("ADDR")
        ->multi_option_policy(CLI::MultiOptionPolicy::Throw);
    AddNumber<std::uint16_t>(app, "--port", o.port, 1, MAX_PORT, "N",
                             "listen on port N instead of " + Text(DEFAULT_PORT) + " (for tools)");
    // The default in the help is read from a fresh SimOptions, so it can't drift from the one in
    // the struct.
    AddNumber<std::uint64_t>(app, "--seed", o.seed, 0, MAX_COUNT, "N",
                             "seed of the changing values (default " + Text(SimOptions{}.seed) +
                                 ")");
    // A function stores the number because the field is optional, and unset differs from 0. Unset
    // keeps the drawn sightings; 0 makes the ball seen from the first question on.
    app.add_option_function<std::uint64_t>(
           "--ball-after", [&o](const std::uint64_t& n) { o.ballAfter = n; },
           std::string(VAR_PINK_BALL) + " answers 0 to N questions, then always 1")
        ->check(DECIMAL)
        ->check(CLI::Range(std::uint64_t{0}, MAX_COUNT).description(""))
        ->type_name("N");
    // The lowest value is 1 because 0 in the field stands for no bound; the switch can't ask for
    // that by number.
    AddNumber<std::uint64_t>(app, "--max-connections", o.maxConnections, 1, MAX_COUNT, "N",
                             "exit after serving N connections");
    // The pause limit is in milliseconds and this switch in seconds, so the highest value is 3600.
    AddNumber<std::uint64_t>(app, "--exit-after-seconds", o.exitAfterSeconds, 1,
                             MAX_PAUSE_MS / 1000, "S",
                             "exit S seconds after start, even mid-connection");
    app.add_flag("--timestamps", o.timestamps,
                 "start each log line with the monotonic clock's milliseconds");
    // The text is taken as it is; whether such a program exists is not checked during parsing.
    app.add_option("--panel", o.panel,
                   "once listening, start PROGRAM with the run's settings offering this "
                   "address, and end when it ends")
        ->type_name("PROGRAM");

    // Switches come under one heading of the help when their group text is identical, so both
    // headings are built once here and shared.
    const std::string misbehaviour =
        "Misbehaviour (per connection; a message is any NUL-terminated string received)";
    const std::string sparing =
        "Misbehaviour that spares the " + model + " answer (a client passes its model check)";
    AddNumber<int>(app, "--model", o.model, 0, MAX_MODEL, "N",
                   "answer " + model + " with N instead of " + Text(DEFAULT_MODEL))
        ->group(misbehaviour);
    app.add_flag("--silent", o.silent, "accept, read and log, never answer")->group(misbehaviour);
    // The default of 1 leaves no query unanswered. With 3, the first two get no answer and the
    // third does.
    AddNumber<std::uint64_t>(app, "--answer-from", o.answerFrom, 1, MAX_COUNT, "N",
                             "the first N-1 " + model + " queries get no answer")
        ->group(misbehaviour);
    // Here 0 is allowed, since it is the field's default and simply means no delay.
    AddNumber<std::uint64_t>(app, "--delay", o.delayMs, 0, MAX_PAUSE_MS, "MS",
                             "send each answer MS milliseconds after its command")
        ->group(misbehaviour);
    AddNumber<std::uint64_t>(app, "--drip", o.dripMs, 0, MAX_PAUSE_MS, "MS",
                             "send every byte on its own, MS ms after the one before")
        ->group(misbehaviour);
    // For this switch and --reset-after the field's 0 means off, so the lowest number to ask for
    // is 1.
    AddNumber<std::uint64_t>(app, "--close-after", o.closeAfter, 1, MAX_COUNT, "N",
                             "answer N messages, then close the connection")
        ->group(misbehaviour);
    AddNumber<std::uint64_t>(app, "--reset-after", o.resetAfter, 1, MAX_COUNT, "N",
                             "answer N messages, then reset it (RST, SO_LINGER 0)")
        ->group(misbehaviour);
    app.add_flag("--silent-after-check", o.silentAfterCheck,
                 "answer nothing after the first " + model + " answer")
        ->group(misbehaviour);
    app.add_flag("--close-on-check", o.closeOnCheck,
                 "close the connection when a " + model + " query arrives")
        ->group(misbehaviour);

    app.add_flag("--close-mid-echo", o.closeMidEcho,
                 "send half the echo of the first other query, then close")
        ->group(sparing);
    app.add_flag("--wrong-echo", o.wrongEcho, "echo queries with their last character changed")
        ->group(sparing);
    app.add_flag("--long-strings", o.longStrings,
                 "stretch each answer string to " + Text(LONG_STRING_BYTES) + " bytes of " +
                     LONG_STRING_FILLER + "...")
        ->group(sparing);
    app.add_flag("--garbage", o.garbage, "answer every string with the bytes 0x01 to 0xFF")
        ->group(sparing);
    app.add_flag("--huge-values", o.hugeValues,
                 std::string("values beyond 64 bits, ") + HUGE_VALUE_DIGITS + " and its negative")
        ->group(sparing);
    AddNumber<std::uint64_t>(app, "--flood", o.floodBytes, 1, MAX_FLOOD_BYTES, "BYTES",
                             std::string("on connecting, send BYTES of unsolicited ") +
                                 FLOOD_PREFIX + " strings, answers between them")
        ->group(sparing);
    // When this is given together with --flood, the endless flood wins: the server then doesn't
    // count down the bytes.
    app.add_flag("--flood-forever", o.floodForever,
                 "the same flood without end, for as long as the client stays")
        ->group(sparing);
    // This sets when a flood starts, not whether there is one; without --flood or --flood-forever
    // it has no effect. The default of 0 is met as soon as a client connects.
    AddNumber<std::uint64_t>(app, "--flood-after", o.floodAfter, 1, MAX_COUNT, "N",
                             "start the flood once N messages have come instead")
        ->group(sparing);
}

// The program's parser, with every switch bound to o.
struct Parser {
    // The switches are defined in the body, not in the initialiser list, because named and
    // positional are declared after app and must exist before they are bound.
    explicit Parser(SimOptions& o) : app(Description(), PROGRAM) {
        Define(app, o, named, positional);
    }
    // The app holds references to the two strings below and to the options, so a copied or moved
    // Parser would still write into the old one. It is meant to be built and used in place.
    CLI::App app;
    std::string named;
    std::string positional;
};

} // namespace

// Starts from the defaults, so nothing is left over from an earlier call. The switches write
// straight into this object, so after a failure some fields may already hold new values and the
// options should not be used.
bool SimOptions::Parse(const std::vector<std::string>& args, std::string& error) {
    *this = SimOptions{};
    Parser parser(*this);
    // CLI11 takes a vector of arguments last first, as it pops them off the back.
    std::vector<std::string> reversed(args.rbegin(), args.rend());
    try {
        parser.app.parse(reversed);
    } catch (const CLI::CallForHelp&) {
        // Help counts as success, but the address is still empty and unchecked at this point. A
        // caller has to look at help before it uses the rest.
        help = true;
        return true;
    } catch (const CLI::ParseError& e) {
        error = e.what();
        return false;
    }

    if (!parser.positional.empty() && !parser.named.empty()) {
        error = "give the address either as an argument or with --address, not both";
        return false;
    }
    // The fallback is a loopback address, so a run without an address passes the check below.
    address = !parser.named.empty()        ? parser.named
              : !parser.positional.empty() ? parser.positional
                                           : DEFAULT_ADDRESS;
    std::uint32_t firstByte = 0;
    if (!ParseDottedQuad(address, addressBytes, firstByte)) {
        error = "not an IPv4 address: " + address;
        return false;
    }
    // A bare address must be a loopback one, so that a slip of the keyboard never puts a
    // misbehaving robot on a real network; --address says the user means it.
    if (parser.named.empty() && firstByte != LOOPBACK_FIRST_BYTE) {
        error = "refusing to listen on " + address +
                " outside 127.0.0.0/8; name it with --address to insist";
        return false;
    }
    return true;
}

// The options here are a throwaway that gives the parser something to bind to. It is declared
// first so that it outlives the Parser.
std::string SimOptions::Usage() {
    SimOptions o;
    return Parser(o).app.help();
}

} // namespace sim
