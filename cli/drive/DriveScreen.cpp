// roxu drive's screen: the status area, the keys, the action prompt; the terminal put back on
// every way out, signals included.
#include "cli/drive/DriveScreen.h"

#include "catalogue/Catalogue.h"
#include "catalogue/CatalogueView.h"
#include "cli/drive/ActionCompletion.h"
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
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int KEY_ESCAPE = 27;
constexpr int KEY_CTRL_C = 3;
constexpr int KEY_TAB = '\t';
constexpr int KEY_DELETE = 127;
constexpr int KEY_CTRL_H = 8;
// Escape is a key of its own here, not the start of a sequence worth waiting for.
constexpr int ESCAPE_DELAY_MS = 25;
constexpr const char* PROMPT = "play: ";
constexpr const char* TEXT_PROMPT_HINT = "Tab completes, Enter plays, Esc cancels";
constexpr const char* TEXT_NO_SUCH_KEY = ": no such key, ? lists them";
// How often an attached pad is read, and how often one is looked for.
constexpr std::uint64_t PAD_POLL_MS = 20;
constexpr std::uint64_t PAD_SEEK_MS = 500;
constexpr const char* TEXT_LOST_TIME = "not sent: the link is lost";
constexpr const char* TEXT_NOT_YET = "not sent: not connected yet";
// While the link is being opened again, the screen is drawn this often, for the values' ages.
constexpr int ATTEMPT_REDRAW_MS = 250;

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

// --- the screen --------------------------------------------------------------------------

constexpr auto NowMs = SteadyClockMs;

// What the screen shows of the session. It is taken afresh before each drawing, except while
// the link is being opened again on the attempt's thread, which alone touches the session then.
struct View {
    LinkState link = LinkState::Open;
    StatusSample status;
    std::vector<RobotRow> rows; // several robots
    std::string lastLabel, lastResult;
    bool walking = false;
    PostureSet postures = PostureSet().set();
};

// The name of a key for the message line: the character itself where it is one.
std::string KeyName(int key) {
    if (key > 0x20 && key < 0x7f)
        return std::string(1, static_cast<char>(key));
    const char* name = keyname(key);
    return name ? name : "key " + std::to_string(key);
}

class Screen {
public:
    Screen(TroupeSessionLink& link, const std::string& address, const DriveOptions& options,
           RoutineRecorder* recorder, plat::Gamepads* pads, const DriveOpening& opening)
        : m_session(link, NowMs, options.reconnect), m_control(m_session, NowMs, options),
          m_address(address), m_recorder(recorder), m_pads(pads), m_mapper(options.deadman),
          m_troupe(link.Size() > 1 ? &link : nullptr), m_dim((termattrs() & A_DIM) != 0),
          m_opening(opening) {
        link.OnOpenProgress([this](std::size_t, const OpenStep& step) { Reached(step.attempt); });
        // The recording is what the session sent, on whichever thread it sent it.
        if (m_recorder)
            m_session.OnSent(
                [this](const SessionCommand& command, std::uint64_t startMs, std::uint64_t endMs) {
                    const std::lock_guard<std::mutex> lock(m_recording);
                    if (!m_recordingOver)
                        m_recorder->Sent(command, startMs, endMs);
                });
        TakeView();
    }

    DriveEnd Run() {
        DriveEnd end;
        StartOpening();
        std::uint64_t nextStep = NowMs();
        while (!g_leaveSignal && !m_leaving) {
            if (m_attempt.joinable()) {
                if (!m_attemptOver) {
                    Draw();
                    ReadKey(ATTEMPT_REDRAW_MS);
                    continue;
                }
                m_attempt.join();
                nextStep = NowMs();
                if (m_connecting && !Opened(end))
                    break;
            }
            if (m_control.AttemptDue()) {
                StartAttempt();
                continue;
            }
            m_control.ReleaseKeys();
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
            ReadKey(wake > now ? static_cast<int>(wake - now) : 0);
        }
        end.signal = g_leaveSignal;
        m_message = "leaving";
        if (Attempting()) {
            end.notOpened = m_connecting;
            // The attempt may go on for many seconds and holds the link: it is left to itself,
            // and the program is to end at once. The link is down, so nothing could go out.
            Draw();
            FinishRecording(m_view.walking);
            m_attempt.detach();
            end.linkLost = true;
            end.attemptLeft = true;
            return end;
        }
        if (m_attempt.joinable())
            m_attempt.join();
        Draw();
        m_session.Leave();
        FinishRecording(m_session.Walking());
        end.linkLost = m_session.Down();
        return end;
    }

private:
    bool Attempting() const { return m_attempt.joinable() && !m_attemptOver; }

    // The first opening, on the attempt's thread: the screen stands meanwhile and says how far
    // it has got.
    void StartOpening() {
        m_connecting = true;
        m_furthest = 0;
        m_attemptOver = false;
        m_attempt = std::thread([this] {
            m_openedAll = m_opening.open(
                [this](std::size_t, const OpenStep& step) { Reached(step.attempt); });
            m_attemptOver = true;
        });
    }

    // After the first opening: false, with why in end, when drive cannot go on.
    bool Opened(DriveEnd& end) {
        m_connecting = false;
        if (!m_openedAll) {
            end.notOpened = true;
            return false;
        }
        if (m_opening.opened)
            end.error = m_opening.opened();
        m_message.clear();
        return end.error.empty();
    }

    // The robots open side by side, each on a thread of its own: the furthest attempt counts.
    void Reached(int attempt) {
        int furthest = m_furthest;
        while (attempt > furthest && !m_furthest.compare_exchange_weak(furthest, attempt)) {
        }
    }

    // The attempt to open the link again runs on a thread of its own, where it cannot hold up
    // the keys: a silent robot keeps it for its whole model check.
    void StartAttempt() {
        TakeView();
        m_furthest = 0;
        m_message.clear();
        m_attemptOver = false;
        m_attempt = std::thread([this] {
            m_control.Attempt();
            m_attemptOver = true;
        });
    }

    void FinishRecording(bool leftWalking) {
        const std::lock_guard<std::mutex> lock(m_recording);
        if (m_recorder && !m_recordingOver)
            m_recorder->Finish(leftWalking);
        m_recordingOver = true;
    }

    void TakeView() {
        const RobotSession& s = m_session;
        m_view.link = s.Link();
        m_view.status = s.Status();
        m_view.lastLabel = s.lastLabel;
        m_view.lastResult = s.lastResult;
        m_view.walking = s.Walking();
        m_view.postures = s.Postures();
        m_view.rows.clear();
        if (m_troupe) {
            for (std::size_t robot = 0; robot < m_troupe->Size(); ++robot)
                m_view.rows.push_back(RowOf(*m_troupe, robot));
        }
    }

    // Waits up to ms for a key and takes it.
    void ReadKey(int ms) {
        timeout(ms);
        errno = 0;
        const int key = getch();
        if (key == ERR) {
            // A terminal that has gone reads as an error at once, not as a quiet moment.
            if (errno == EIO)
                m_leaving = true;
            return;
        }
        OnKey(key);
    }

    // The pad's commands go through the same sender as the keys'; while the link is being
    // opened again the pad is not read.
    void ReadPad() {
        for (const SessionCommand* command : m_mapper.Update(m_pads->Poll())) {
            if (command)
                Send(*command, false);
        }
        m_nextPadMs = NowMs() + (m_mapper.Attached() ? PAD_POLL_MS : PAD_SEEK_MS);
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
            m_message = TEXT_PROMPT_HINT;
            return;
        }
        const SessionCommand* command = CommandForKey(key);
        if (!command) {
            m_message = KeyName(key) + TEXT_NO_SUCH_KEY;
            return;
        }
        // Keys of the time the link is being opened go nowhere.
        if (Attempting()) {
            m_message = m_connecting ? TEXT_NOT_YET : TEXT_LOST_TIME;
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
            m_message = CompleteAction(m_entry, m_view.postures);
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
        if (Attempting()) {
            m_message = m_connecting ? TEXT_NOT_YET : TEXT_LOST_TIME;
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

    void Line(int y, const std::string& text) { Line(y, std::vector<RowPart>{{text}}); }

    // A line of parts, the stale ones dimmed where the terminal can dim.
    void Line(int y, const std::vector<RowPart>& parts) {
        if (y < 0 || y >= LINES)
            return;
        move(y, 0);
        clrtoeol();
        int x = 0;
        for (const RowPart& part : parts) {
            if (x >= COLS)
                break;
            const bool dim = part.stale && m_dim;
            if (dim)
                attron(A_DIM);
            mvaddnstr(y, x, part.text.c_str(), COLS - x);
            if (dim)
                attroff(A_DIM);
            x += static_cast<int>(part.text.size());
        }
    }

    const char* LinkText() const {
        if (m_connecting)
            return "connecting (Esc leaves)";
        switch (m_view.link) {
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
        if (!Attempting())
            TakeView();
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
        const View& v = m_view;
        const std::uint64_t now = NowMs();
        Line(0, "roxu drive " + m_address + "  " + LinkText());
        int y = 1;
        if (m_troupe)
            y = DrawTroupe(y, now);
        else
            for (const std::vector<RowPart>& line : RobotLines(v.status, now))
                Line(y++, line);
        Line(y++, "last: " + (v.lastLabel.empty() ? "-" : v.lastLabel + ": " + v.lastResult));
        // While robots are being opened the message line says how far it has got, unless a
        // key had something to say meanwhile.
        Line(y++, Attempting() && m_message.empty() ? m_opening.text(m_furthest) : m_message);
        // The name being typed stands right under its hint, the cursor behind it.
        int promptY = -1;
        if (m_prompting)
            Line(promptY = y++, PROMPT + m_entry);
        Line(y++, Modes());
        for (const char* hint : KEY_HINTS)
            Line(y++, hint);
        if (m_prompting) {
            const int x = static_cast<int>(std::string(PROMPT).size() + m_entry.size());
            move(std::min(promptY, LINES - 1), std::min(COLS - 1, x));
        }
        curs_set(m_prompting ? 1 : 0);
        refresh();
    }

    // A row per robot from y on, as many as leave room for the lines below them and the
    // prompt; the rest summed up in one line. The next free line.
    int DrawTroupe(int y, std::uint64_t now) {
        const int below = LINES_BELOW_STATUS + static_cast<int>(std::size(KEY_HINTS)) + 1;
        const std::size_t room = static_cast<std::size_t>(std::max(1, LINES - y - below));
        const std::vector<RobotRow>& rows = m_view.rows;
        const std::size_t shown = TroupeRowsShown(rows.size(), room);
        for (std::size_t robot = 0; robot < shown; ++robot)
            Line(y++, TroupeRowParts(rows[robot], now));
        if (shown < rows.size()) {
            const auto notAnswering = std::count_if(
                rows.begin() + static_cast<std::ptrdiff_t>(shown), rows.end(),
                [](const RobotRow& r) {
                    return r.answer == RobotAnswer::NoAnswer || r.answer == RobotAnswer::Lost;
                });
            Line(y++,
                 TroupeSummaryText(rows.size() - shown, static_cast<std::size_t>(notAnswering)));
        }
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
    bool m_dim;                        // the terminal can dim what is stale
    View m_view;
    std::thread m_attempt;
    std::atomic<bool> m_attemptOver{false};
    std::mutex m_recording; // the recorder, which the attempt's thread may write to
    bool m_recordingOver = false;
    const DriveOpening& m_opening;
    bool m_connecting = false;            // the first opening is under way
    std::atomic<bool> m_openedAll{false}; // how it went
    std::atomic<int> m_furthest{0};       // the furthest attempt of the opening under way
};

} // namespace

DriveEnd RunDriveScreen(TroupeSessionLink& link, const std::string& addressText,
                        const DriveOptions& options, RoutineRecorder* recorder,
                        const DriveOpening& opening) {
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
    auto screen =
        std::make_unique<Screen>(link, addressText, options, recorder, pads.get(), opening);
    const DriveEnd end = screen->Run();
    // An attempt left running still uses the screen's session; the program ends right after.
    if (end.attemptLeft)
        static_cast<void>(screen.release());
    endwin();
    ReleaseSignals();
    return end;
}
