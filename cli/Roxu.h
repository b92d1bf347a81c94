// roxu: the robot from a shell. One run: read the command line, do one command, give a status.
#pragma once

#include "platform/NetworkInterfaces.h"
#include "robots/TroupeList.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

// What roxu ends with.
enum RoxuExit : int {
    ROXU_EXIT_DONE = 0,
    ROXU_EXIT_NO_ROBOT = 1,      // no connection, or the model check failed
    ROXU_EXIT_USAGE = 2,         // the command line was wrong; nothing was sent
    ROXU_EXIT_NO_ANSWER = 3,     // the robot did not answer, a send failed, or the results did
    ROXU_EXIT_INTERRUPTED = 130, // Ctrl-C stopped a run (the shell's number for it)
};

// Where results go. Write takes whole lines and returns false once nobody reads them any more
// (a pipe whose reader has gone); roxu then stops quietly.
class ResultSink {
public:
    virtual ~ResultSink() = default;
    virtual bool Write(const std::string& text) = 0;
};

// What roxu takes from the world around it, so that a test can stand in for each.
struct RoxuSurroundings {
    // The value of an environment variable, if it is set.
    std::function<std::optional<std::string>(const char* name)> environment;
    // The address text the panel remembered for this user, if any.
    std::function<std::optional<std::string>()> rememberedAddress;
    // Called once before --watch or a routine begins; from then on interrupted() tells
    // whether the user has asked roxu to stop.
    std::function<void()> catchInterrupt;
    std::function<bool()> interrupted;
    // The IPv4 networks of this machine's interfaces that are up, loopback left out (scan).
    std::function<std::vector<plat::InterfaceNetwork>()> localNetworks;
    // Stores the text as the panel's remembered address; false when it could not. Only
    // roxu remember and roxu scan --remember call it.
    std::function<bool(const std::string& text)> storeAddress;
    // The time of day, in milliseconds since 1970-01-01 00:00 UTC (the samples of --watch).
    std::function<std::int64_t()> wallClockMs;
    // Whether the standard error output is a terminal (where a progress line may be redrawn).
    std::function<bool()> errorIsTerminal;
    // Up to maxBytes and one more of standard input, read to its end (roxu run -); none when
    // it cannot be read.
    std::function<std::optional<std::string>(std::size_t maxBytes)> standardInput;
    // Whether standard input and output are a terminal, for commands that read keys and draw
    // a screen; none without it.
    std::function<bool()> onTerminal;
    // A host name's IPv4 address, for robots given by name (-a robot.lan); without it only
    // addresses are taken.
    HostLookup lookUpHost;
};

// The version roxu reports.
extern const char* const ROXU_VERSION_TEXT;

// Runs roxu with the arguments after the program's name. Results go to out, errors and help
// requested by mistake to err. Talks to the robot through the platform's sockets.
int RunRoxu(const std::vector<std::string>& arguments, ResultSink& out, std::ostream& err,
            const RoxuSurroundings& around);
