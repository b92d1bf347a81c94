// The state of roxu drive between keys, on the panel's sender and status cycle.
#include "cli/drive/DriveSession.h"

#include "link/Commands.h"
#include "link/RobotLink.h"
#include "link/SendCommand.h"
#include "ui/StatusMonitor.h"

#include <cstring>

namespace {

constexpr const char* RESULT_SENT = "sent";
constexpr const char* RESULT_FAILED = "failed: the link is lost";
constexpr const char* RESULT_NOT_SENT = "not sent: the link is lost";
constexpr const char* TEXT_NOT_ASKED = "-";
constexpr const char* TEXT_NO_ANSWER = "no answer";

} // namespace

void DriveSession::Send(const DriveCommand& command) {
    lastLabel = command.label;
    if (m_state == LinkState::Lost) {
        lastResult = RESULT_NOT_SENT;
        return;
    }
    if (!SendAndSettle(m_link, command.text.c_str())) {
        m_state = LinkState::Lost;
        lastResult = RESULT_FAILED;
        return;
    }
    lastResult = RESULT_SENT;
    if (command.walks)
        m_walking = true;
    else if (command.text == CMD_STOP_WALK)
        m_walking = false;
}

int DriveSession::Ask(const char* variable) {
    const int value = m_link.Query(variable);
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
    if (field)
        *field = value;
    return value;
}

void DriveSession::PollStep() {
    if (m_state == LinkState::Lost)
        return;
    // The screen draws the values from the answers themselves, so that it can tell "no answer"
    // from a value; the cycle decides what is asked when.
    const bool cycleEnds = m_phase == 5;
    RunStatusPollStep(
        m_phase, [this](const char* variable) { return Ask(variable); }, [](int, const char*) {});
    if (!cycleEnds)
        return;
    m_state = m_answeredThisCycle ? LinkState::Open : LinkState::Silent;
    m_answeredThisCycle = false;
}

void DriveSession::Leave() {
    if (m_walking && m_state != LinkState::Lost)
        Send({"stop", CMD_STOP_WALK, false});
    m_link.Close();
}

bool DriveSession::HeldRepeat(int key, std::uint64_t nowMs) {
    const bool held = key == m_lastKey && nowMs - m_lastKeyMs < HELD_KEY_GAP_MS;
    m_lastKey = key;
    m_lastKeyMs = nowMs;
    return held;
}

std::string StatusValueText(const std::optional<int>& value, const char* unit) {
    if (!value)
        return TEXT_NOT_ASKED;
    if (*value == NO_ANSWER)
        return TEXT_NO_ANSWER;
    return std::to_string(*value) + unit;
}

std::string StatusFlagText(const std::optional<int>& value) {
    if (!value || *value == NO_ANSWER)
        return StatusValueText(value);
    return *value != 0 ? "yes" : "no";
}
