// A session with the robots: the last command, whether they walk, the posture they are in as
// far as the commands sent tell it, the link's state and its reconnect rule, and the status
// as the panel's cycle reads it. Every front end that stays connected (drive, serve) runs on
// one; it knows nothing of keys, screens or pages, nor of the clock it is told.
#pragma once

#include "catalogue/CatalogueView.h"
#include "robots/StatusSample.h"
#include "robots/Vocabulary.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class SessionLink;

// A command on its way to the robot.
struct SessionCommand {
    std::string label;  // what the screen calls it, e.g. "fwd", "play NAME"
    std::string text;   // what goes to the robot
    bool walks = false; // the robot walks or turns until it is told to stop
    std::string step;   // the same as a step of roxu run, e.g. "send fwd"
    std::string action; // a catalogue action's name, for a play; else empty
};

// The command of the vocabulary's entry.
SessionCommand CommandOf(const NamedCommand& command);
// The play command of a catalogue action, named in any case.
SessionCommand PlayCommandOf(const std::string& action);
// The walking stop.
const SessionCommand& WalkingStop();

// The link as the front ends report it.
enum class LinkState {
    Open,
    Silent,       // a whole cycle of questions went unanswered
    Reconnecting, // the connection ended: it is opened again now and then, nothing is sent
    Lost,         // the connection ended and is not opened again: nothing more is sent
};

// What became of a command.
enum class SendOutcome {
    Sent,
    Failed,  // it did not get out, or the connection ended with it
    NotSent, // the link was down already
    Refused, // an action that does not start from the posture the robot is in
};

class RobotSession {
public:
    // How long after the connection ended, and after each attempt that failed, the link is
    // opened again.
    static constexpr std::uint64_t RECONNECT_PERIOD_MS = 2000;

    // A command that went out between startMs and endMs.
    using SentListener = std::function<void(const SessionCommand& command, std::uint64_t startMs,
                                            std::uint64_t endMs)>;

    // clock gives the time in milliseconds; reconnect: a lost link is opened again on its own
    // (Tick), else only when asked (Reconnect).
    RobotSession(SessionLink& link, std::function<std::uint64_t()> clock, bool reconnect = true);

    // Every command that goes out is told to each listener, in the order they came.
    void OnSent(SentListener listener);

    // Sends command through the panel's sender, unless the link is down or the command is an
    // action the robot's posture does not allow; the outcome becomes the last command's result.
    SendOutcome Send(const SessionCommand& command);
    // Why command would be refused now ("NAME starts from STAND, not from SIT"), or "".
    std::string Refusal(const SessionCommand& command) const;
    // What is due by now: an attempt to open the link again. True when one was made (it may
    // have taken a while).
    bool Tick();
    // The next moment Tick has something to do, if any.
    std::optional<std::uint64_t> NextDueMs() const;
    // Closes the link and opens it again now; a robot that may have been left walking is
    // stopped once it is back. True when it is.
    bool Reconnect();
    // One step of the panel's status cycle (a no-op while the link is down).
    void PollStep();
    // From now on the cycle asks nothing while waits says so (a command waits to go out), and
    // a question that comes back unanswered while it says so was given up for that command
    // (the link gives its questions up on the same word): neither counts as unanswered, the
    // value stays as it was, and a cycle of nothing but those leaves the link's state.
    void PauseQuestionsWhen(std::function<bool()> waits) { m_pause = std::move(waits); }
    // The walking stop if the robot may still be walking, then the link closed.
    void Leave();

    const StatusSample& Status() const { return m_status; }
    // The last command's label and what became of it ("" before the first). A screen may set
    // them while a command is on its way.
    std::string lastLabel, lastResult;
    // Whether the robot may be walking: a walk went out (or may have) and no stop since.
    bool Walking() const { return m_walking; }
    // The postures the robot may be in; every one while nothing is known.
    const PostureSet& Postures() const { return m_postures; }
    // Where the robot is known to be, as a front end was told (e.g. --from).
    void AssumePosture(int posture);
    // What commands that went out past the session left, as a routine played on the links
    // tells it: where the robot may be, and whether it may walk.
    void Assume(const PostureSet& postures, bool walking);
    // Whether actions from a posture the robot is not in are refused (the default). A front
    // end whose user picks the start posture himself, as in the panel's action browser, turns
    // it off: the postures are still followed.
    void CheckPostures(bool check) { m_checkPostures = check; }
    LinkState Link() const { return m_state; }
    bool Down() const { return m_state == LinkState::Lost || m_state == LinkState::Reconnecting; }
    bool Reconnects() const { return m_reconnect; }

private:
    int Ask(const char* variable);
    void LinkEnded();
    bool Reopen();
    void Follow(const SessionCommand& command, bool surely);

    SessionLink& m_link;
    std::function<std::uint64_t()> m_clock;
    bool m_reconnect;
    std::vector<SentListener> m_listeners;
    StatusSample m_status;
    PostureSet m_postures;
    bool m_checkPostures = true;
    int m_phase = 0;
    bool m_walking = false;
    LinkState m_state = LinkState::Open;
    bool m_answeredThisCycle = false;
    bool m_unansweredThisCycle = false;
    std::function<bool()> m_pause;
    std::uint64_t m_reconnectAtMs = 0;
};
