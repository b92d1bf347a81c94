// Repeats and releases of held keys, from the arrival times of the keys alone.
#include "cli/drive/KeyHold.h"

#include "link/Commands.h"
#include "robots/RobotSession.h"

// Under hold the release time decides between press and repeat, otherwise HELD_KEY_GAP_MS does;
// each arrival restarts the count, so a key held for minutes stays one press.
bool KeyHold::Repeats(const SessionCommand& command, std::uint64_t nowMs) {
    if (m_hold && command.walks) {
        const bool repeat = command.text == m_heldText && nowMs - m_heldMs < m_releaseMs;
        m_heldText = command.text;
        m_heldMs = nowMs;
        // Another key pressed before this walk then counts as a new press when it comes again.
        m_lastText.clear();
        return repeat;
    }
    // With nothing held, Released has no second stop to report.
    if (m_hold && command.text == CMD_STOP_WALK)
        m_heldText.clear();
    const bool repeat = command.text == m_lastText && nowMs - m_lastMs < HELD_KEY_GAP_MS;
    m_lastText = command.text;
    m_lastMs = nowMs;
    return repeat;
}

bool KeyHold::Released(std::uint64_t nowMs) {
    const std::optional<std::uint64_t> at = ReleaseAtMs();
    if (!at || nowMs < *at)
        return false;
    m_heldText.clear();
    return true;
}

std::optional<std::uint64_t> KeyHold::ReleaseAtMs() const {
    if (m_heldText.empty())
        return std::nullopt;
    return m_heldMs + m_releaseMs;
}

void KeyHold::Forget() {
    m_heldText.clear();
    m_lastText.clear();
}
