// roxu drive: the robot from the keyboard or a game controller on a full terminal screen,
// where the build has curses.
#include "cli/RoxuCommand.h"
#include "cli/drive/DriveScreen.h"
#include "robots/RoutineRecorder.h"
#include "robots/SteadyClock.h"
#include "robots/Troupe.h"
#include "robots/TroupeSessionLink.h"

#include <CLI/CLI.hpp>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>

namespace {

// The heading of a recording.
constexpr const char* RECORDED_BY = "recorded by roxu drive";
// The longest wait for a held key's next repeat.
constexpr std::uint64_t MAX_RELEASE_MS = 60000;

class RoxuDrive final : public RoxuCommand {
public:
    RoxuDrive()
        : RoxuCommand("drive", "the robot from the keyboard or a game controller, full screen, "
                               "with its status kept up to date") {}

    std::vector<std::string> Examples() const override {
        return {"roxu -a 192.168.1.23 drive", "roxu -a 10.0.1.5,10.0.1.6 drive --record walk.txt"};
    }

    void Define(CLI::App& c) override {
        CLI::Option* hold =
            c.add_flag("--hold", m_options.hold, "a walk or turn key walks only while it is held");
        c.add_option("--release-ms", m_options.releaseMs,
                     "with --hold: the walk stops once no key repeat came for MS (default 700)")
            ->type_name("MS")
            ->check(CLI::Range(std::uint64_t{1}, MAX_RELEASE_MS))
            ->needs(hold);
        c.add_flag_callback(
            "--no-reconnect", [this] { m_options.reconnect = false; },
            "a lost link stays lost, instead of being opened again every 2 s");
        CLI::Option* record =
            c.add_option("--record", m_record,
                         "write every command that goes out to FILE, as a routine for roxu run")
                ->type_name("FILE");
        c.add_flag("--force", m_force, "with --record: write over an existing FILE")->needs(record);
        c.add_flag("--deadman", m_options.deadman,
                   "a game controller walks only while its left shoulder button is held");
    }

    std::string Footer() const override {
        return "Keys:\n"
               "  arrows        walk forward, back; turn left, right\n"
               "  q e z c       walk forward-left, forward-right, back-left, back-right\n"
               "  space         stop walking\n"
               "  u i o         head up-left, up, up-right\n"
               "  j k l         head left, centre, right\n"
               "  m , .         head down-left, down, down-right\n"
               "  1 2 3         stand, sit, lie\n"
               "  r x           run, end the stored program\n"
               "  p             play an action by name (Tab completes)\n"
               "  ?             show the keys\n"
               "  Escape Ctrl-C leave, stopping a walk first\n"
               "Several robots (-a list, --troupe FILE): each key goes to all of them, a status\n"
               "row each as the terminal's height allows, the rest summed up in one line\n"
               "A game controller, when one is attached:\n"
               "  left stick, d-pad  walk in the eight directions; the centre stops\n"
               "  right stick   point the head; let go for the centre\n"
               "  A B X         stand, sit, lie\n"
               "  Start Back    run, end the stored program\n"
               "  left shoulder held to walk, with --deadman";
    }

    int Check(CommandRun& r) override {
        if (!r.Around().onTerminal || !r.Around().onTerminal())
            return r.Usage("drive needs a terminal to read keys from and draw on");
        std::error_code ignored;
        if (!m_record.empty() && !m_force && std::filesystem::exists(m_record, ignored))
            return r.Usage(m_record + ": exists already; --force writes over it");
        return ROXU_EXIT_DONE;
    }

    bool TakesSeveralRobots() const override { return true; }

    // The screen stands first and opens the robots itself, showing how far it has got.
    bool OpensItsRobots() const override { return true; }

    int Run(CommandRun& r) override {
        Troupe& troupe = *r.troupe;
        const std::string where = troupe.Labels(troupe.All());
        RoutineRecorder recorder;
        DriveOpening opening;
        opening.open = [&troupe](const TroupeOpenProgress& progress) {
            troupe.OpenAll(progress);
            return troupe.NotOpened().empty();
        };
        opening.text = [&r](int attempt) { return r.ConnectingText(attempt); };
        // The recording begins once every robot is there: a drive that never started leaves
        // no file behind, nor an existing one written over.
        opening.opened = [&]() -> std::string {
            std::string error;
            if (!m_record.empty() &&
                !recorder.Open(m_record, m_force, std::time(nullptr), RECORDED_BY, where, error))
                return error;
            return "";
        };
        // One robot is a troupe of one: the title is its address, several are counted.
        const std::string title = r.Several() ? std::to_string(troupe.Size()) + " robots"
                                              : AddressText(troupe.Member(0).address);
        // The answers' times are the screen's, which tells their age.
        TroupeSessionLink link(troupe, SteadyClockMs);
        const DriveEnd end =
            RunDriveScreen(link, title, m_options, m_record.empty() ? nullptr : &recorder, opening);
        // A signal that asked to leave ends the program as that signal would have, now that the
        // robot is stopped, the recording whole and the terminal back.
        if (end.signal)
            std::raise(end.signal);
        // An opening still runs on the troupe: the program ends here, before anything it uses
        // goes away.
        if (end.attemptLeft) {
            std::fflush(nullptr);
            std::_Exit(end.notOpened ? ROXU_EXIT_NO_ROBOT : ROXU_EXIT_NO_ANSWER);
        }
        if (!end.error.empty())
            return r.Usage(end.error);
        // Several robots start only when every one has passed its model check; why each that
        // did not failed is said now that the terminal is back.
        if (end.notOpened) {
            r.TroupeComplete();
            return ROXU_EXIT_NO_ROBOT;
        }
        return end.linkLost ? ROXU_EXIT_NO_ANSWER : ROXU_EXIT_DONE;
    }

private:
    DriveOptions m_options;
    std::string m_record;
    bool m_force = false;
};

} // namespace

std::unique_ptr<RoxuCommand> MakeRoxuDrive() {
    return std::make_unique<RoxuDrive>();
}
