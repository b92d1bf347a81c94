// One run of one roxu command: where its results and messages go, the robot's address, and
// the link once it is open. Every command's Check and Run take it.
#pragma once

#include "cli/Roxu.h"
#include "link/IpAddress4.h"
#include "link/RobotLink.h"
#include "robots/Troupe.h"
#include "robots/TroupeList.h"

#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

// roxu's name, in front of every message it writes.
constexpr const char* ROXU_PROGRAM = "roxu";
// The environment variable that names the robot when -a does not.
constexpr const char* ROXU_ADDRESS_VARIABLE = "ROXU_ADDRESS";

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
    // The streams themselves, for a command that writes more than whole lines (a progress
    // line redrawn in place).
    ResultSink& Output() { return m_out; }
    std::ostream& ErrorOutput() { return m_err; }
    // From here on Interrupted() tells whether the user has asked roxu to stop (Ctrl-C).
    void CatchInterrupt();
    bool Interrupted() const;
    // Waits ms, looking for an interrupt every 100 ms; false once the user asked to stop.
    bool Wait(unsigned ms);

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

    // A command as the panel's sender sends it: the text, a pause, the reply thrown away. A
    // failed send is reported in the panel's words.
    bool SendCommandText(const std::string& text);
    // The address as text, "a.b.c.d".
    std::string AddressText() const;

    // More than one robot. One robot is a troupe of one, whose link is Link().
    bool Several() const { return robots.size() > 1; }
    CRobotLink& Link() { return troupe->Link(0); }
    // Opens every robot's link side by side, each with its model check.
    void OpenTroupe();
    // True when every robot's link opened; else names those that did not, in the panel's
    // words and the links' own, and says that nothing was sent.
    bool TroupeComplete();
    // Ends a command that stops on a failed send: names the robots whose send failed and
    // gives the walking stop to every other robot. The status to end with.
    int TroupeSendFailed(const std::vector<std::size_t>& failed);

    IpAddress4 address{};
    std::vector<TroupeMember> robots;
    std::unique_ptr<Troupe> troupe;

private:
    ResultSink& m_out;
    std::ostream& m_err;
    const RoxuSurroundings& m_around;
    bool m_outputGone = false;
};
