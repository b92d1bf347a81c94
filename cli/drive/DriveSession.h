// What roxu drive keeps between keys: the status values, the last command, whether the robot
// walks, whether the link still works. Free of the terminal, so that it runs on a scripted link.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

class CRobotLink;

// What a key asks of the robot.
struct DriveCommand {
    const char* label; // what the screen calls it, e.g. "fwd"
    std::string text;  // what goes to the robot
    bool walks;        // the robot walks or turns until it is told to stop
};

// The link as the screen reports it.
enum class LinkState {
    Open,
    Silent, // a whole cycle of questions went unanswered
    Lost,   // a send failed: nothing more is sent
};

class DriveSession {
public:
    explicit DriveSession(CRobotLink& link) : m_link(link) {}

    // Sends command through the panel's sender, unless the link is lost; the outcome becomes
    // the last command's result.
    void Send(const DriveCommand& command);
    // One step of the panel's status cycle (a no-op once the link is lost).
    void PollStep();
    // The walking stop if the robot may still be walking, then the link closed.
    void Leave();

    // A key that arrives again within this long of its last arrival is the terminal's
    // auto-repeat of a held key, not a new press.
    static constexpr std::uint64_t HELD_KEY_GAP_MS = 700;
    // True when key at nowMs only repeats a held key; remembers the arrival either way.
    bool HeldRepeat(int key, std::uint64_t nowMs);

    // The status values: each empty until it was asked, -1 for no answer.
    std::optional<int> battery, busy, ball, bone, distance, cliff;
    // The last command's label and what became of it ("" before the first).
    std::string lastLabel, lastResult;
    bool Walking() const { return m_walking; }
    LinkState Link() const { return m_state; }

private:
    int Ask(const char* variable);

    CRobotLink& m_link;
    int m_phase = 0;
    bool m_walking = false;
    LinkState m_state = LinkState::Open;
    bool m_answeredThisCycle = false;
    int m_lastKey = -1;
    std::uint64_t m_lastKeyMs = 0;
};

// A status value as the screen shows it: "-" before it was asked, "no answer" for -1.
std::string StatusValueText(const std::optional<int>& value, const char* unit = "");
std::string StatusFlagText(const std::optional<int>& value);
