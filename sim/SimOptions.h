// The command line of roxu-sim: where to listen, how long to run and how to misbehave.
#pragma once

#include "sim/SimConstants.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sim {

struct SimOptions {
    std::string address;            // dotted IPv4
    std::uint32_t addressBytes = 0; // the same, in network byte order
    std::uint16_t port = DEFAULT_PORT;
    int model = DEFAULT_MODEL;
    std::uint64_t seed = 1;
    std::optional<std::uint64_t> ballAfter; // questions about the ball before it is seen
    std::uint64_t maxConnections = 0;       // 0: no bound
    std::uint64_t exitAfterSeconds = 0;     // 0: no bound
    bool help = false;
    bool timestamps = false; // each log line starts with the monotonic clock
    std::string panel;       // a program to start once listening, and to end with

    // Misbehaviour, all off by default.
    bool silent = false;
    std::uint64_t answerFrom = 1;
    std::uint64_t delayMs = 0;
    std::uint64_t dripMs = 0;
    std::uint64_t closeAfter = 0;
    std::uint64_t resetAfter = 0;
    bool silentAfterCheck = false;
    bool closeOnCheck = false;
    bool closeMidEcho = false;
    bool wrongEcho = false;
    bool longStrings = false;
    bool garbage = false;
    bool hugeValues = false;
    std::uint64_t floodBytes = 0;
    bool floodForever = false;    // a flood that never ends
    std::uint64_t floodAfter = 0; // messages answered before the flood starts

    // Fills the options from the arguments after the program name. False, with a reason in
    // error, when an argument is unknown, malformed, out of range, or the address is not
    // allowed.
    bool Parse(const std::vector<std::string>& args, std::string& error);

    // The text of --help.
    static std::string Usage();
};

} // namespace sim
