// The keys' hold on top of the session.
#include "cli/drive/DriveControl.h"

#include "link/Commands.h"

// Turns key presses into session commands while tracking the held walk key. Press drops repeats
// and passes the rest to Send; ReleaseKeys sends the walking stop once the hold reports a release.
// Sending, polling and an attempt that was made all finish in Settle, so the hold is forgotten
// once the session is down or a stop has taken effect.
DriveControl::DriveControl(RobotSession& session, std::function<std::uint64_t()> clock,
                           const DriveOptions& options)
    : m_session(session), m_clock(std::move(clock)), m_options(options),
      m_keys(options.hold, options.releaseMs) {}

void DriveControl::Settle(const SessionCommand* sent) {
    // After a stop the hold goes only if the session no longer counts as walking; otherwise the
    // key stays held.
    if (m_session.Down() || (sent && sent->text == CMD_STOP_WALK && !m_session.Walking()))
        m_keys.Forget();
}

bool DriveControl::Repeats(const SessionCommand& command) {
    return m_keys.Repeats(command, m_clock());
}

void DriveControl::Press(const SessionCommand& command) {
    if (!Repeats(command))
        Send(command);
}

void DriveControl::Send(const SessionCommand& command) {
    m_session.Send(command);
    Settle(&command);
}

void DriveControl::SendUnheld(const SessionCommand& command) {
    if (command.walks || command.text == CMD_STOP_WALK)
        m_keys.Forget();
    Send(command);
}

bool DriveControl::Tick() {
    if (Attempt())
        return true;
    ReleaseKeys();
    return false;
}

bool DriveControl::AttemptDue() const {
    const std::optional<std::uint64_t> due = m_session.NextDueMs();
    return m_session.Link() == LinkState::Reconnecting && due && m_clock() >= *due;
}

bool DriveControl::Attempt() {
    if (!m_session.Tick())
        return false;
    Settle(nullptr);
    return true;
}

void DriveControl::ReleaseKeys() {
    // Down is tested first, so the hold is not asked for a release while the link is lost.
    if (!m_session.Down() && m_keys.Released(m_clock()))
        Send(WalkingStop());
}

std::optional<std::uint64_t> DriveControl::NextDueMs() const {
    if (const auto due = m_session.NextDueMs())
        return due;
    if (m_session.Down())
        return std::nullopt;
    return m_keys.ReleaseAtMs();
}

void DriveControl::PollStep() {
    m_session.PollStep();
    Settle(nullptr);
}
