// One run of one roxu command: where its results and messages go, the robots' addresses, and
// the troupe once it is open (one robot being a troupe of one). Every command's Check and Run
// take it.
#pragma once

#include "cli/Roxu.h"
#include "link/AddressText.h"
#include "link/IpAddress4.h"
#include "robots/Troupe.h"
#include "robots/TroupeList.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

// roxu's name, in front of every message it writes.
constexpr const char* ROXU_PROGRAM = "roxu";
// The environment variable that names the robot when -a does not.
constexpr const char* ROXU_ADDRESS_VARIABLE = "ROXU_ADDRESS";

// What one robot gave a command that asks every robot: its result as a line and as JSON, and
// why it has none (empty when it answered).
struct RobotResult {
    std::string line;
    nlohmann::ordered_json json;
    std::string problem;
};

// A moment as ISO 8601 in UTC to the millisecond: "2026-12-19T09:15:02.123Z".
std::string IsoTimeText(std::int64_t unixMs);

class CommandRun {
public:
    CommandRun(ResultSink& out, std::ostream& err, const RoxuSurroundings& around)
        : m_out(out), m_err(err), m_around(around) {}

    // One result line (its newline added); false once nobody reads them any more.
    bool Print(const std::string& text);
    // A message of one or more lines, each behind the program's name.
    void Error(const std::string& message);
    // Error, then the status of a wrong command line.
    int Usage(const std::string& message);

    const RoxuSurroundings& Around() const { return m_around; }
    // The message stream itself, for a command that writes more than whole lines there (a
    // progress line redrawn in place).
    std::ostream& ErrorOutput() { return m_err; }
    // From here on Interrupted() tells whether the user has asked roxu to stop (Ctrl-C).
    void CatchInterrupt();
    bool Interrupted() const;
    // Waits ms, looking for an interrupt every 100 ms; false once the user asked to stop.
    bool Wait(unsigned ms);
    // The time of day, in milliseconds since 1970 (UTC).
    std::int64_t WallClockMs() const;

    // Where the robot is: -a (given is its text, if it was given), else ROXU_ADDRESS, else the
    // panel's remembered address, else the panel's default. The first two are read strictly,
    // and are refused with the usage status; what the panel remembered is read as the panel
    // reads it. A command that does not talk to the robot (online false) only has a given
    // -a checked. Sets address; ROXU_EXIT_DONE or the status to end with.
    int ResolveAddress(const std::optional<std::string>& given, bool online);
    // The same for one robot or several: each -a given (each a comma-separated list), else a
    // troupe file, else a list in ROXU_ADDRESS, else the panel's remembered address, else the
    // panel's default. A robot listed twice is refused. Sets robots, and address to the first.
    int ResolveRobots(const std::vector<std::string>& given,
                      const std::optional<std::string>& troupeFile, bool online);

    // The address the panel offers at its next start, read as the panel reads it; none when
    // nothing usable is remembered.
    std::optional<IpAddress4> RememberedAddress() const;
    // Stores the address as the one the panel offers at its next start, the only write roxu
    // makes to the panel's settings; when it cannot, says so and returns false.
    bool RememberAddress(const IpAddress4& chosen);

    // More than one robot. One robot is a troupe of one.
    bool Several() const { return robots.size() > 1; }
    // Opens every robot's link side by side, each with its model check. With progress, and
    // the messages on a terminal, "connecting to ADDRESS (up to 19 s)..." stands there at once
    // and counts the model check's attempts until the links are open or have failed.
    void OpenTroupe(bool progress = false);
    // "connecting to ADDRESS (up to 19 s)...", and from the model check's first attempt on,
    // " attempt 2 of 5" behind it: what a terminal shows while the robots are being opened.
    std::string ConnectingText(int attempt) const;
    // True when every robot's link opened; else says, for each robot that did not, why, and
    // with several that nothing was sent to any.
    bool TroupeComplete();

    // A command to every robot together, as the panel's sender sends it: the text, one pause
    // for all, each reply thrown away. When a send fails: the panel's words and, with several
    // robots, the ones it failed on; every other robot gets the walking stop. False then.
    bool SendToAll(const std::string& text);

    // One result of every robot, in the troupe's order, as a line each or as JSON. With
    // several robots each line stands behind its robot's label (its problem in place of the
    // line), each object in one array between the robot's address and label and its error,
    // and a blank line goes before a repeated round of lines; one robot's result stands alone.
    // False once nobody reads.
    bool PrintEach(const std::vector<RobotResult>& results, bool json, bool again);
    // Ends a command of which no robot answered: says so, and gives the status.
    int NoRobotAnswered();

    IpAddress4 address{};
    std::vector<TroupeMember> robots;
    std::unique_ptr<Troupe> troupe;

private:
    ResultSink& m_out;
    std::ostream& m_err;
    const RoxuSurroundings& m_around;
    bool m_outputGone = false;
};
