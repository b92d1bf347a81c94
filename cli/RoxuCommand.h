// One command of roxu: its arguments and options, its check of them before anything touches
// the network, and its run. Each command lives in a file of its own under cli/commands/ and
// is listed once in cli/CommandList.h.
#pragma once

#include "cli/CommandRun.h"

#include <memory>
#include <string>
#include <vector>

namespace CLI {
class App;
}

class RoxuCommand {
public:
    RoxuCommand(const char* name, const char* summary) : m_name(name), m_summary(summary) {}
    virtual ~RoxuCommand() = default;
    RoxuCommand(const RoxuCommand&) = delete;
    RoxuCommand& operator=(const RoxuCommand&) = delete;

    const char* Name() const { return m_name; }
    // The line roxu --help shows beside the name.
    const char* Summary() const { return m_summary; }
    // Shown by the command's --help below its options; empty for nothing.
    virtual std::string Footer() const { return ""; }
    // A command line or two that show the command at work, for the end of its --help.
    virtual std::vector<std::string> Examples() const { return {}; }

    // Adds the command's arguments and options to its CLI11 subcommand, bound to members of
    // the command.
    virtual void Define(CLI::App& command) { (void)command; }
    // After the command line is read and before the address is looked up or anything is sent:
    // ROXU_EXIT_DONE, or the status to end with, having said why on run.Error.
    virtual int Check(CommandRun& run) {
        (void)run;
        return ROXU_EXIT_DONE;
    }
    // Asked after Check: whether Run talks to the robots. When it does, roxu resolves their
    // addresses and opens the troupe (one robot is a troupe of one) before Run, and closes it
    // after.
    virtual bool TalksToRobot() const { return true; }
    // Whether Run takes several robots at once (run.troupe); a command that does not is
    // refused when more than one robot is given.
    virtual bool TakesSeveralRobots() const { return false; }
    // Whether Run goes on with those of several robots that opened when some did not, each
    // result saying why a robot has none. Otherwise Run starts only once every robot has
    // passed its model check.
    virtual bool GoesOnWithoutSome() const { return false; }
    // Whether the command opens the robots' links itself, on the troupe roxu has made for it
    // (drive does, inside its screen, so that the screen stands at once and shows the opening).
    virtual bool OpensItsRobots() const { return false; }
    // The command itself; returns roxu's status.
    virtual int Run(CommandRun& run) = 0;
    // In place of Run when the robot's link did not open (the reason has been said): what a
    // command prints on its output then, if anything.
    virtual void NotOpened(CommandRun& run) { (void)run; }

private:
    const char* m_name;
    const char* m_summary;
};

// Every command of this build, in the order roxu --help lists them.
std::vector<std::unique_ptr<RoxuCommand>> MakeRoxuCommands();
