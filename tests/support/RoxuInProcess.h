// roxu run in the test's own process: its output and messages captured, its surroundings (the
// environment's address, the panel's remembered one and its store, the interfaces, Ctrl-C, a
// reader that leaves, a terminal) given by the test. The robot is whatever the test's scripted
// sockets make of it.
#pragma once

#include "cli/Roxu.h"
#include "platform/Winsock.h"

#include <cstdint>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace testing_support {

// Output that a test reads back; it can stop taking lines, as a closed pipe does.
class CapturedOutput final : public ResultSink {
public:
    bool Write(const std::string& piece) override {
        if (writesLeft == 0)
            return false;
        --writesLeft;
        text += piece;
        return true;
    }
    std::string text;
    int writesLeft = 1000; // a run that never ends fails instead of filling memory
};

// What roxu finds around it.
struct RoxuWorld {
    std::optional<std::string> addressVariable; // ROXU_ADDRESS
    std::optional<std::string> remembered;      // the panel's remembered address text
    // How many looks at the interrupt flag, once roxu catches it, before the user presses
    // Ctrl-C; -1 for never.
    int interruptAfterChecks = -1;
    int outputLines = 1000; // how many writes the reader takes before it goes
    bool caught = false;    // set once roxu has caught the interrupt
    // The networks of this machine's interfaces, for scan.
    std::vector<plat::InterfaceNetwork> interfaces = {};
    // Every address text that roxu stored as the remembered one, each also remembered from
    // then on; none when storing fails.
    std::vector<std::string> stored = {};
    bool storeFails = false;
    bool errorIsTerminal = false;
    std::optional<std::string> input = {};         // standard input; none: it cannot be read
    std::int64_t wallClockStartMs = 1766135702123; // 2025-12-19T09:15:02.123Z, plus waits
};

struct RoxuResult {
    int code;
    std::string out;
    std::string err;
};

inline RoxuResult RunRoxuInProcess(const std::vector<std::string>& args, RoxuWorld& world) {
    CapturedOutput out;
    out.writesLeft = world.outputLines;
    std::ostringstream err;
    RoxuSurroundings around;
    around.environment = [&](const char* name) -> std::optional<std::string> {
        if (std::string(name) == "ROXU_ADDRESS")
            return world.addressVariable;
        return std::nullopt;
    };
    around.rememberedAddress = [&] { return world.remembered; };
    around.storeAddress = [&](const std::string& text) {
        if (world.storeFails)
            return false;
        world.stored.push_back(text);
        world.remembered = text;
        return true;
    };
    around.localNetworks = [&] { return world.interfaces; };
    around.errorIsTerminal = [&] { return world.errorIsTerminal; };
    around.standardInput = [&](std::size_t) { return world.input; };
    // The day's time moves with the waiting clock, from a moment of the test's own.
    around.wallClockMs = [&] {
        return world.wallClockStartMs + static_cast<std::int64_t>(plat::WaitedMs());
    };
    around.catchInterrupt = [&] { world.caught = true; };
    around.interrupted = [&] {
        if (world.caught && world.interruptAfterChecks > 0)
            --world.interruptAfterChecks;
        return world.caught && world.interruptAfterChecks == 0;
    };
    const int code = RunRoxu(args, out, err, around);
    return {code, out.text, err.str()};
}

inline RoxuResult RunRoxuInProcess(const std::vector<std::string>& args, RoxuWorld&& world = {}) {
    return RunRoxuInProcess(args, world);
}

} // namespace testing_support
