// The state of roxu drive between keys, on the panel's sender and status cycle.
#include "cli/drive/DriveSession.h"

#include "cli/drive/DriveLink.h"
#include "cli/drive/DriveRecorder.h"
#include "link/Commands.h"
#include "link/StatusMonitor.h"

#include <cstring>

namespace {

constexpr const char* RESULT_SENT = "sent";
constexpr const char* RESULT_FAILED = "failed: the link is lost";
constexpr const char* RESULT_NOT_SENT = "not sent: the link is lost";
constexpr const char* TEXT_NOT_ASKED = "-";
constexpr const char* TEXT_NO_ANSWER = "no answer";
// PollStep compares m_phase with this before a step, so it must stay the phase in which
// RunStatusPollStep ends a cycle, or silence would be judged on part of a cycle.
constexpr int LAST_PHASE = 5;

} // namespace

const DriveCommand& WalkingStop() {
    static const DriveCommand stop{"stop", CMD_STOP_WALK, false, "send stop"};
    return stop;
}

DriveSession::DriveSession(DriveLink& link, std::function<std::uint64_t()> clock,
                           const DriveOptions& options, DriveRecorder* recorder)
    : m_link(link), m_clock(std::move(clock)), m_options(options), m_recorder(recorder),
      m_keys(options.hold, options.releaseMs) {}

bool DriveSession::Repeats(const DriveCommand& command) {
    return m_keys.Repeats(command, m_clock());
}

void DriveSession::Press(const DriveCommand& command) {
    if (!Repeats(command))
        Send(command);
}

void DriveSession::Send(const DriveCommand& command) {
    // Set before the link is looked at, so a refused command is still shown, beside its own
    // result.
    lastLabel = command.label;
    if (Down()) {
        lastResult = RESULT_NOT_SENT;
        return;
    }
    const std::uint64_t startMs = m_clock();
    if (!m_link.Send(command.text.c_str())) {
        lastResult = RESULT_FAILED;
        // m_walking is left as it was: Tick reads it after reopening to decide whether a stop is
        // owed.
        LinkEnded();
        return;
    }
    lastResult = RESULT_SENT;
    if (m_recorder)
        m_recorder->Sent(command, startMs, m_clock());
    // Only a command that went out gets here; one that neither walks nor stops leaves m_walking
    // alone.
    if (command.walks) {
        m_walking = true;
    } else if (command.text == CMD_STOP_WALK) {
        m_walking = false;
        m_keys.Forget();
    }
}

void DriveSession::SendUnheld(const DriveCommand& command) {
    if (command.walks || command.text == CMD_STOP_WALK)
        m_keys.Forget();
    Send(command);
}

void DriveSession::LinkEnded() {
    m_keys.Forget();
    if (!m_options.reconnect) {
        m_state = LinkState::Lost;
        return;
    }
    m_state = LinkState::Reconnecting;
    // With the connection ending at 10000 ms, Tick does nothing at 11999 and tries at 12000.
    m_reconnectAtMs = m_clock() + RECONNECT_PERIOD_MS;
}

bool DriveSession::Tick() {
    if (m_state == LinkState::Reconnecting) {
        if (m_clock() < m_reconnectAtMs)
            return false;
        if (!m_link.Reopen()) {
            // The clock is read again because Reopen may take long: an attempt from 12000 to 15000
            // ms puts the next at 17000, not 14000.
            m_reconnectAtMs = m_clock() + RECONNECT_PERIOD_MS;
            return true;
        }
        // This must precede the stop below, since Send refuses everything while Down() holds.
        m_state = LinkState::Open;
        m_phase = 0;
        m_answeredThisCycle = false;
        // Nothing of the lost time goes out, but a robot left walking is stopped: the key that
        // walked it is not followed any more.
        if (m_walking)
            Send(WalkingStop());
        return true;
    }
    if (m_keys.Released(m_clock()))
        Send(WalkingStop());
    return false;
}

std::optional<std::uint64_t> DriveSession::NextDueMs() const {
    if (m_state == LinkState::Reconnecting)
        return m_reconnectAtMs;
    if (Down())
        return std::nullopt;
    return m_keys.ReleaseAtMs();
}

int DriveSession::Ask(const char* variable) {
    if (Down())
        return NO_ANSWER;
    bool gone = false;
    const int value = m_link.Query(variable, gone);
    // LinkEnded changes m_state in the middle of a poll step, which is why PollStep looks at
    // Down() again afterwards.
    if (gone)
        LinkEnded();
    if (value != NO_ANSWER)
        m_answeredThisCycle = true;
    std::optional<int>* field = nullptr;
    if (!std::strcmp(variable, VAR_BATTERY))
        field = &battery;
    else if (!std::strcmp(variable, VAR_BUSY))
        field = &busy;
    else if (!std::strcmp(variable, VAR_PINK_BALL))
        field = &ball;
    else if (!std::strcmp(variable, VAR_BONE))
        field = &bone;
    else if (!std::strcmp(variable, VAR_DISTANCE))
        field = &distance;
    else if (!std::strcmp(variable, VAR_CLIFF_DISTANCE))
        field = &cliff;
    // A variable with no field here still counts as answered for the cycle; its value is only
    // returned.
    if (field)
        *field = value;
    return value;
}

void DriveSession::PollStep() {
    if (Down())
        return;
    // The screen draws the values from the answers themselves, so that it can tell "no answer"
    // from a value; the cycle decides what is asked when.
    const bool cycleEnds = m_phase == LAST_PHASE;
    RunStatusPollStep(
        m_phase, [this](const char* variable) { return Ask(variable); }, [](int, const char*) {});
    // If Ask has just lost the link, going on would overwrite Reconnecting or Lost with Open or
    // Silent.
    if (!cycleEnds || Down())
        return;
    // One answer in the cycle is enough for Open. Silent is not Down(), so commands and questions
    // still go out and a later answer brings Open back.
    m_state = m_answeredThisCycle ? LinkState::Open : LinkState::Silent;
    m_answeredThisCycle = false;
}

// The stop needs the link still open, and the recorder is finished last so that it gets the stop
// too.
void DriveSession::Leave() {
    if (m_walking && !Down())
        Send(WalkingStop());
    m_link.Close();
    if (m_recorder)
        m_recorder->Finish();
}

std::string StatusValueText(const std::optional<int>& value, const char* unit) {
    if (!value)
        return TEXT_NOT_ASKED;
    if (*value == NO_ANSWER)
        return TEXT_NO_ANSWER;
    return std::to_string(*value) + unit;
}

std::string StatusFlagText(const std::optional<int>& value) {
    // NO_ANSWER is not zero, so without this check it would read as "yes".
    if (!value || *value == NO_ANSWER)
        return StatusValueText(value);
    return *value != 0 ? "yes" : "no";
}
