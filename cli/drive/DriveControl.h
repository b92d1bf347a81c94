// roxu drive's hands on the session: the keys' hold and repeats on top of the robots'
// session. Free of the terminal and of the clock, so that it runs on a scripted link and a
// virtual clock.
#pragma once

#include "cli/drive/KeyHold.h"
#include "robots/RobotSession.h"

#include <cstdint>
#include <functional>
#include <optional>

struct DriveOptions {
    bool hold = false;
    std::uint64_t releaseMs = KeyHold::DEFAULT_RELEASE_MS;
    bool reconnect = true;
    bool deadman = false; // the pad walks only while its left shoulder button is held
};

class DriveControl {
public:
    DriveControl(RobotSession& session, std::function<std::uint64_t()> clock,
                 const DriveOptions& options = {});

    // True when a key's command, arriving now, only repeats a held key and is not to be sent.
    bool Repeats(const SessionCommand& command);
    // A key's command: sent, unless the key only repeats a held key.
    void Press(const SessionCommand& command);
    // Sends a key's command through the session.
    void Send(const SessionCommand& command);
    // The same for a command no key holds (the pad's): its walk or stop lets go of a held
    // walk key, whose release would otherwise stop the new walk.
    void SendUnheld(const SessionCommand& command);
    // What is due by now: the walking stop of a walk key let go, an attempt to open the link
    // again. True when an attempt was made (it may have taken a while).
    bool Tick();
    // Tick in its two halves, for a screen that runs the attempt where it cannot hold up the
    // keys: whether an attempt is due by now, the attempt itself (true when one was made), and
    // the rest of what is due.
    bool AttemptDue() const;
    bool Attempt();
    void ReleaseKeys();
    // The next moment Tick has something to do, if any.
    std::optional<std::uint64_t> NextDueMs() const;
    // One step of the status cycle.
    void PollStep();

    RobotSession& Session() { return m_session; }
    const RobotSession& Session() const { return m_session; }
    const DriveOptions& Options() const { return m_options; }

private:
    // A stopped robot or a lost link holds no key any more.
    void Settle(const SessionCommand* sent);

    RobotSession& m_session;
    std::function<std::uint64_t()> m_clock;
    DriveOptions m_options;
    KeyHold m_keys;
};
