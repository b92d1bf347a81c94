// roxu drive's screen: the status area, the keys, the action prompt; the terminal put back on
// every way out, signals included.
#include "cli/drive/DriveScreen.h"

#include "catalogue/Catalogue.h"
#include "catalogue/CatalogueView.h"
#include "cli/drive/DriveKeys.h"
#include "cli/drive/GamepadMapper.h"
#include "cli/drive/TroupeRows.h"
#include "link/Commands.h"
#include "link/StatusMonitor.h"
#include "platform/Gamepad.h"
#include "robots/RoutineRecorder.h"
#include "robots/SteadyClock.h"
#include "robots/TroupeSessionLink.h"

#include <curses.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr int KEY_ESCAPE = 27;
constexpr int KEY_CTRL_C = 3;
constexpr int KEY_TAB = '\t';
constexpr int KEY_DELETE = 127;
constexpr int KEY_CTRL_H = 8;
// Escape is a key of its own here, not the start of a sequence worth waiting for.
constexpr int ESCAPE_DELAY_MS = 25;
constexpr std::size_t COMPLETIONS_SHOWN = 4;
constexpr const char* PROMPT = "play: ";
// How often an attached pad is read, and how often one is looked for.
constexpr std::uint64_t PAD_POLL_MS = 20;
constexpr std::uint64_t PAD_SEEK_MS = 500;
constexpr const char* TEXT_LOST_TIME = "not sent: the link is lost";

// The last command, the message, the modes.
constexpr int LINES_BELOW_STATUS = 3;
constexpr const char* KEY_HINTS[] = {
    "arrows q e z c walk  space stop",
    "u i o/j k l/m , . head  1 2 3 pose",
    "r run  x end  p play  ? keys  Esc quit",
};

constexpr const char* HELP_LINES[] = {
    "arrows   walk forward, back; turn",
    "q e      walk forward-left, -right",
    "z c      walk back-left, -right",
    "space    stop walking",
    "u i o    head up-left, up, up-right",
    "j k l    head left, centre, right",
    "m , .    head down-left, down, -right",
    "1 2 3    stand, sit, lie",
    "r x      run, end the stored program",
    "p        play an action (Tab completes)",
    "Esc ^C   leave",
};
constexpr const char* HELP_TROUPE = "several robots: each key goes to all";
constexpr const char* HELP_HOLD = "--hold   a walk walks while its key is held";
constexpr const char* HELP_PAD_LINES[] = {
    "pad: left stick, d-pad  walk",
    "     right stick  head (centre: let go)",
    "     A B X  stand, sit, lie",
    "     Start Back  run, end the program",
};
constexpr const char* HELP_DEADMAN = "     hold LB to walk (--deadman)";
constexpr const char* HELP_FOOTER = "any key: back";

// --- signals -----------------------------------------------------------------------------

volatile std::sig_atomic_t g_leaveSignal = 0;
const int LEAVE_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};
const int CRASH_SIGNALS[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};

extern "C" void OnLeaveSignal(int signal) {
    g_leaveSignal = signal;
}

// The terminal first, then the signal's own ending (its handler is reset already).
extern "C" void OnCrashSignal(int signal) {
    endwin();
    std::raise(signal);
}

void CatchSignals() {
    struct sigaction leave = {};
    leave.sa_handler = OnLeaveSignal;
    sigemptyset(&leave.sa_mask);
    for (int s : LEAVE_SIGNALS)
        sigaction(s, &leave, nullptr);
    struct sigaction crash = {};
    crash.sa_handler = OnCrashSignal;
    sigemptyset(&crash.sa_mask);
    crash.sa_flags = SA_RESETHAND;
    for (int s : CRASH_SIGNALS)
        sigaction(s, &crash, nullptr);
}

void ReleaseSignals() {
    for (int s : LEAVE_SIGNALS)
        std::signal(s, SIG_DFL);
    for (int s : CRASH_SIGNALS)
        std::signal(s, SIG_DFL);
}

// --- the action prompt -------------------------------------------------------------------

std::string Lower(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

const std::vector<std::string>& ActionNames() {
    static const std::vector<std::string> names = [] {
        std::set<std::string> distinct;
        for (int i = 0; i < ACTION_COUNT; ++i)
            distinct.insert(GetAction(i).name);
        return std::vector<std::string>(distinct.begin(), distinct.end());
    }();
    return names;
}

// Extends text to the longest beginning all matching names share; says what matched.
std::string Complete(std::string& text) {
    const std::string prefix = Lower(text);
    std::vector<std::string> matches;
    for (const std::string& name : ActionNames()) {
        if (Lower(name).rfind(prefix, 0) == 0)
            matches.push_back(name);
    }
    if (matches.empty())
        return "no action begins so";
    std::string common = matches.front();
    for (const std::string& name : matches) {
        std::size_t n = 0;
        while (n < common.size() && n < name.size() &&
               std::tolower(static_cast<unsigned char>(common[n])) ==
                   std::tolower(static_cast<unsigned char>(name[n])))
            ++n;
        common.resize(n);
    }
    if (common.size() >= text.size())
        text = matches.size() == 1 ? matches.front() : common;
    if (matches.size() == 1)
        return "";
    std::string shown = std::to_string(matches.size()) + " names:";
    for (std::size_t i = 0; i < matches.size() && i < COMPLETIONS_SHOWN; ++i)
        shown += " " + matches[i];
    return shown;
}

// --- the screen --------------------------------------------------------------------------

constexpr auto NowMs = SteadyClockMs;

class Screen {
public:
    Screen(TroupeSessionLink& link, const std::string& address, const DriveOptions& options,
           RoutineRecorder* recorder, plat::Gamepads* pads)
        : m_session(link, NowMs, options.reconnect), m_control(m_session, NowMs, options),
          m_address(address), m_recorder(recorder), m_pads(pads), m_mapper(options.deadman),
          m_troupe(link.Size() > 1 ? &link : nullptr) {
        // The recording is what the session sent.
        if (m_recorder)
            m_session.OnSent(
                [this](const SessionCommand& command, std::uint64_t startMs, std::uint64_t endMs) {
                    m_recorder->Sent(command, startMs, endMs);
                });
    }

    DriveEnd Run() {
        std::uint64_t nextStep = NowMs();
        while (!g_leaveSignal && !m_leaving) {
            if (m_control.Tick()) {
                DropKeysOfLostTime();
                nextStep = NowMs();
            }
            if (m_pads && NowMs() >= m_nextPadMs)
                ReadPad();
            if (NowMs() >= nextStep) {
                nextStep = NowMs() + STATUS_TIMER_PERIOD_MS;
                m_control.PollStep();
            }
            Draw();
            std::uint64_t wake = nextStep;
            if (m_pads)
                wake = std::min(wake, m_nextPadMs);
            if (const auto due = m_control.NextDueMs())
                wake = std::min(wake, *due);
            const std::uint64_t now = NowMs();
            timeout(wake > now ? static_cast<int>(wake - now) : 0);
            errno = 0;
            const int key = getch();
            if (key == ERR) {
                // A terminal that has gone reads as an error at once, not as a quiet moment.
                if (errno == EIO)
                    m_leaving = true;
                continue;
            }
            OnKey(key);
        }
        DriveEnd end;
        end.signal = g_leaveSignal;
        m_message = "leaving";
        Draw();
        m_session.Leave();
        if (m_recorder)
            m_recorder->Finish(m_session.Walking());
        end.linkLost = m_session.Down();
        return end;
    }

private:
    // The pad's commands go through the same sender as the keys'.
    void ReadPad() {
        for (const SessionCommand* command : m_mapper.Update(m_pads->Poll())) {
            if (command)
                Send(*command, false);
        }
        m_nextPadMs = NowMs() + (m_mapper.Attached() ? PAD_POLL_MS : PAD_SEEK_MS);
    }

    // Keys typed while the link was being opened again belong to the lost time: none of them
    // is sent, but Escape and Ctrl-C still leave.
    void DropKeysOfLostTime() {
        timeout(0);
        for (int key; (key = getch()) != ERR;) {
            if (key == KEY_ESCAPE || key == KEY_CTRL_C)
                m_leaving = true;
            else if (CommandForKey(key))
                m_message = std::string(TEXT_LOST_TIME);
        }
    }

    void OnKey(int key) {
        if (key == KEY_RESIZE)
            return;
        if (m_help) {
            m_help = false;
            return;
        }
        if (m_prompting) {
            OnPromptKey(key);
            return;
        }
        if (key == KEY_ESCAPE || key == KEY_CTRL_C) {
            m_leaving = true;
            return;
        }
        if (key == '?') {
            m_help = true;
            return;
        }
        if (key == 'p' || key == 'P') {
            m_prompting = true;
            m_entry.clear();
            m_message = "Tab completes, Enter plays, Esc cancels";
            return;
        }
        const SessionCommand* command = CommandForKey(key);
        if (!command) {
            m_message = "that key sends nothing; ? shows the keys";
            return;
        }
        if (m_control.Repeats(*command)) {
            flushinp();
            return;
        }
        m_message.clear();
        Send(*command);
    }

    void OnPromptKey(int key) {
        if (key == KEY_CTRL_C) {
            m_leaving = true;
        } else if (key == KEY_ESCAPE) {
            m_prompting = false;
            m_message.clear();
        } else if (key == KEY_BACKSPACE || key == KEY_DELETE || key == KEY_CTRL_H) {
            if (!m_entry.empty())
                m_entry.pop_back();
        } else if (key == KEY_TAB) {
            m_message = Complete(m_entry);
        } else if (key == '\n' || key == '\r' || key == KEY_ENTER) {
            Play();
        } else if (key >= 0x20 && key < 0x7f && m_entry.size() + 1 < PLAY_COMMAND_SIZE) {
            m_entry += static_cast<char>(key);
        }
    }

    void Play() {
        if (RowsNamed(m_entry).empty()) {
            const std::vector<std::string> closest = ClosestNames(m_entry, 1);
            m_message = "no such action" + (closest.empty() ? "" : "; closest " + closest.front());
            return;
        }
        const SessionCommand play = PlayCommandOf(m_entry);
        // The session knows where the robot stands and refuses what does not start there.
        if (const std::string why = m_session.Refusal(play); !why.empty()) {
            m_message = why;
            return;
        }
        m_prompting = false;
        m_message.clear();
        Send(play);
    }

    // Shows what is going out, sends it, and drops the keys typed meanwhile: a held key's
    // auto-repeat must not come out as a burst of the same command. byKey: a key sent it,
    // not the pad.
    void Send(const SessionCommand& command, bool byKey = true) {
        m_session.lastLabel = command.label;
        m_session.lastResult = "sending";
        Draw();
        if (byKey)
            m_control.Send(command);
        else
            m_control.SendUnheld(command);
        flushinp();
    }

    void Line(int y, const std::string& text) {
        if (y < 0 || y >= LINES)
            return;
        move(y, 0);
        clrtoeol();
        mvaddnstr(y, 0, text.c_str(), COLS);
    }

    static std::string Pair(const char* name, const std::string& value, const char* name2,
                            const std::string& value2) {
        std::string left = std::string(name) + " " + value;
        left.resize(std::max<std::size_t>(left.size() + 2, 20), ' ');
        return left + name2 + " " + value2;
    }

    const char* LinkText() const {
        switch (m_session.Link()) {
        case LinkState::Open:
            return "link open";
        case LinkState::Silent:
            return "no answer";
        case LinkState::Reconnecting:
            return "LINK LOST - reconnecting (Esc leaves)";
        case LinkState::Lost:
            return "LINK LOST";
        }
        return "";
    }

    void Draw() {
        erase();
        if (m_help) {
            int y = 0;
            for (const char* line : HELP_LINES)
                Line(y++, line);
            if (m_control.Options().hold)
                Line(y++, HELP_HOLD);
            if (m_troupe)
                Line(y++, HELP_TROUPE);
            for (const char* line : HELP_PAD_LINES)
                Line(y++, line);
            if (m_control.Options().deadman)
                Line(y++, HELP_DEADMAN);
            Line(std::min(y, LINES - 1), HELP_FOOTER);
            refresh();
            return;
        }
        const RobotSession& s = m_session;
        Line(0, "roxu drive " + m_address + "  " + LinkText());
        int y = m_troupe ? DrawTroupe(1) : DrawRobot(1);
        Line(y++, "last: " + (s.lastLabel.empty() ? "-" : s.lastLabel + ": " + s.lastResult));
        Line(y++, m_message);
        Line(y++, Modes());
        for (const char* hint : KEY_HINTS)
            Line(y++, hint);
        // The cursor shows only where the name is being typed.
        if (m_prompting) {
            const std::string prompt = PROMPT + m_entry;
            Line(LINES - 1, prompt);
            move(LINES - 1, std::min(COLS - 1, static_cast<int>(prompt.size())));
        }
        curs_set(m_prompting ? 1 : 0);
        refresh();
    }

    // The one robot's values from y on; the next free line.
    int DrawRobot(int y) {
        const StatusSample& s = m_session.Status();
        const StatusWords& w = STATUS_WORDS_SCREEN;
        Line(y++, Pair("battery", BatteryText(s.battery, w), "busy", BusyText(s.busy, w)));
        Line(y++, Pair("ball", SeenText(s.ball, w), "bone", SeenText(s.bone, w)));
        Line(y++, Pair("distance", DistanceText(s.distance, w), "cliff", DistanceText(s.cliff, w)));
        return y;
    }

    // A row per robot from y on, as many as leave room for the lines below them and the
    // prompt; the rest summed up in one line. The next free line.
    int DrawTroupe(int y) {
        const int below = LINES_BELOW_STATUS + static_cast<int>(std::size(KEY_HINTS)) + 1;
        const std::size_t room = static_cast<std::size_t>(std::max(1, LINES - y - below));
        const std::size_t robots = m_troupe->Size();
        const std::size_t shown = TroupeRowsShown(robots, room);
        for (std::size_t robot = 0; robot < shown; ++robot)
            Line(y++, TroupeRowText(*m_troupe, robot));
        if (shown < robots)
            Line(y++, TroupeSummaryText(robots - shown, m_troupe->NotAnswering(shown)));
        return y;
    }

    // What is on: hold to walk, the recording.
    std::string Modes() const {
        std::string modes;
        if (m_control.Options().hold)
            modes += "hold";
        if (m_recorder && m_recorder->IsOpen())
            modes += (modes.empty() ? "" : "  ") + std::string("rec ") + m_recorder->Path();
        if (m_mapper.Attached())
            modes += (modes.empty() ? "" : "  ") + std::string("pad ") + m_mapper.Name();
        return modes;
    }

    RobotSession m_session;
    DriveControl m_control;
    std::string m_address;
    RoutineRecorder* m_recorder;
    plat::Gamepads* m_pads;
    GamepadMapper m_mapper;
    std::uint64_t m_nextPadMs = 0;
    std::string m_message;
    std::string m_entry;
    bool m_prompting = false;
    bool m_help = false;
    bool m_leaving = false;
    const TroupeSessionLink* m_troupe; // several robots, whose rows the status area shows
};

} // namespace

DriveEnd RunDriveScreen(TroupeSessionLink& link, const std::string& addressText,
                        const DriveOptions& options, RoutineRecorder* recorder) {
    g_leaveSignal = 0;
    CatchSignals();
    initscr();
    raw();
    noecho();
    nonl();
    keypad(stdscr, TRUE);
    set_escdelay(ESCAPE_DELAY_MS);
    curs_set(0);
    // No pad layer, no pad: the keys work as they do anyway.
    const std::unique_ptr<plat::Gamepads> pads = plat::OpenGamepads();
    Screen screen(link, addressText, options, recorder, pads.get());
    const DriveEnd end = screen.Run();
    endwin();
    ReleaseSignals();
    return end;
}
