// What roxu drive keeps between keys: the status values, the last command, whether the robot
// walks, whether the link still works and when it is tried again, the held walk key. Free of
// the terminal and of the clock, so that it runs on a scripted link and a virtual clock.
#pragma once

#include "cli/drive/KeyHold.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

class DriveLink;
class DriveRecorder;

// What a key or the pad asks of the robot.
struct DriveCommand {
    const char* label; // what the screen calls it, e.g. "fwd"
    std::string text;  // what goes to the robot
    bool walks;        // the robot walks or turns until it is told to stop
    std::string step;  // the same as a step of roxu run, e.g. "send fwd"
};

// The walking stop, as the space key sends it.
const DriveCommand& WalkingStop();

// The link as the screen reports it.
enum class LinkState {
    Open,
    Silent,       // a whole cycle of questions went unanswered
    Reconnecting, // the connection ended: it is opened again now and then, nothing is sent
    Lost,         // the connection ended and is not opened again: nothing more is sent
};

struct DriveOptions {
    bool hold = false;
    std::uint64_t releaseMs = KeyHold::DEFAULT_RELEASE_MS;
    bool reconnect = true;
    bool deadman = false; // the pad walks only while its left shoulder button is held
};

class DriveSession {
public:
    // How long after the connection ended, and after each attempt that failed, the link is
    // opened again.
    static constexpr std::uint64_t RECONNECT_PERIOD_MS = 2000;

    // clock gives the time in milliseconds; recorder, if any, gets every command that went out.
    DriveSession(DriveLink& link, std::function<std::uint64_t()> clock,
                 const DriveOptions& options = {}, DriveRecorder* recorder = nullptr);

    // True when a key's command, arriving now, only repeats a held key and is not to be sent.
    bool Repeats(const DriveCommand& command);
    // A key's command: sent, unless the key only repeats a held key.
    void Press(const DriveCommand& command);
    // Sends command through the panel's sender, unless the link is down; the outcome becomes
    // the last command's result.
    void Send(const DriveCommand& command);
    // The same for a command no key holds (the pad's): its walk or stop lets go of a held
    // walk key, whose release would otherwise stop the new walk.
    void SendUnheld(const DriveCommand& command);
    // What is due by now: the walking stop of a walk key let go, an attempt to open the link
    // again. True when an attempt was made (it may have taken a while).
    bool Tick();
    // The next moment Tick has something to do, if any.
    std::optional<std::uint64_t> NextDueMs() const;
    // One step of the panel's status cycle (a no-op while the link is down).
    void PollStep();
    // The walking stop if the robot may still be walking, then the link closed and the
    // recording finished.
    void Leave();

    // The status values: each empty until it was asked, -1 for no answer.
    std::optional<int> battery, busy, ball, bone, distance, cliff;
    // The last command's label and what became of it ("" before the first).
    std::string lastLabel, lastResult;
    bool Walking() const { return m_walking; }
    LinkState Link() const { return m_state; }
    bool Down() const { return m_state == LinkState::Lost || m_state == LinkState::Reconnecting; }
    const DriveOptions& Options() const { return m_options; }

private:
    int Ask(const char* variable);
    void LinkEnded();

    DriveLink& m_link;
    std::function<std::uint64_t()> m_clock;
    DriveOptions m_options;
    DriveRecorder* m_recorder;
    KeyHold m_keys;
    int m_phase = 0;
    bool m_walking = false;
    LinkState m_state = LinkState::Open;
    bool m_answeredThisCycle = false;
    std::uint64_t m_reconnectAtMs = 0;
};

// A status value as the screen shows it: "-" before it was asked, "no answer" for -1.
std::string StatusValueText(const std::optional<int>& value, const char* unit = "");
std::string StatusFlagText(const std::optional<int>& value);
