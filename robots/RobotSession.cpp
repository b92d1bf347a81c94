// The session with the robots, on the panel's sender and status cycle.
#include "robots/RobotSession.h"

#include "catalogue/CommandPosture.h"
#include "link/Commands.h"
#include "link/StatusMonitor.h"
#include "robots/SessionLink.h"

namespace {

constexpr const char* RESULT_SENT = "sent";
constexpr const char* RESULT_FAILED = "failed: the link is lost";
constexpr const char* RESULT_NOT_SENT = "not sent: the link is lost";
constexpr const char* RESULT_REFUSED = "not sent: ";
constexpr const char* PLAY_STEP = "play ";
constexpr int LAST_PHASE = 5;

// Where a command the robot got leaves it.
PostureSet PosturesAfter(const SessionCommand& command, const PostureSet& before) {
    if (!command.action.empty())
        return PosturesAfterAction(command.action, before);
    const PostureAfter after = PostureAfterCommand(command.text);
    switch (after.kind) {
    case PostureAfter::One:
        return OnlyPosture(after.posture);
    case PostureAfter::Anywhere:
        return PostureSet().set();
    case PostureAfter::Kept:
        break;
    }
    return before;
}

} // namespace

SessionCommand CommandOf(const NamedCommand& command) {
    return {command.label, command.text, command.Walks(), command.Step(), ""};
}

SessionCommand PlayCommandOf(const std::string& named) {
    // The robot knows an action only as the catalogue spells it; any case is taken here.
    const std::string spelling = ActionSpelling(named);
    const std::string& action = spelling.empty() ? named : spelling;
    char text[PLAY_COMMAND_SIZE];
    FormatPlayCommand(text, action.c_str());
    const std::string label = PLAY_STEP + action;
    return {label, text, false, label, action};
}

const SessionCommand& WalkingStop() {
    static const SessionCommand stop = CommandOf(*FindNamedCommand("stop"));
    return stop;
}

RobotSession::RobotSession(SessionLink& link, std::function<std::uint64_t()> clock, bool reconnect)
    : m_link(link), m_clock(std::move(clock)), m_reconnect(reconnect) {
    m_postures.set();
}

void RobotSession::OnSent(SentListener listener) {
    m_listeners.push_back(std::move(listener));
}

void RobotSession::AssumePosture(int posture) {
    m_postures = OnlyPosture(posture);
}

void RobotSession::Assume(const PostureSet& postures, bool walking) {
    m_postures = postures.none() ? PostureSet().set() : postures;
    m_walking = walking;
}

std::string RobotSession::Refusal(const SessionCommand& command) const {
    if (!m_checkPostures || command.action.empty() ||
        PosturesAfterAction(command.action, m_postures).any())
        return "";
    return NotFromText(command.action, m_postures);
}

void RobotSession::Follow(const SessionCommand& command, bool surely) {
    PostureSet after = PosturesAfter(command, m_postures);
    // Unchecked, an action may have been played from a posture the session did not know of.
    if (after.none())
        after.set();
    // A command that may not have reached the robot may or may not have moved it.
    m_postures = surely ? after : (after | m_postures);
    if (command.walks)
        m_walking = true;
    else if (surely && command.text == CMD_STOP_WALK)
        m_walking = false;
}

SendOutcome RobotSession::Send(const SessionCommand& command) {
    lastLabel = command.label;
    if (Down()) {
        lastResult = RESULT_NOT_SENT;
        return SendOutcome::NotSent;
    }
    if (const std::string why = Refusal(command); !why.empty()) {
        lastResult = RESULT_REFUSED + why;
        return SendOutcome::Refused;
    }
    const std::uint64_t startMs = m_clock();
    if (!m_link.Send(command.text.c_str())) {
        lastResult = RESULT_FAILED;
        Follow(command, false);
        LinkEnded();
        return SendOutcome::Failed;
    }
    lastResult = RESULT_SENT;
    Follow(command, true);
    const std::uint64_t endMs = m_clock();
    for (const SentListener& listener : m_listeners)
        listener(command, startMs, endMs);
    return SendOutcome::Sent;
}

void RobotSession::LinkEnded() {
    if (!m_reconnect) {
        m_state = LinkState::Lost;
        return;
    }
    m_state = LinkState::Reconnecting;
    m_reconnectAtMs = m_clock() + RECONNECT_PERIOD_MS;
}

bool RobotSession::Reopen() {
    if (!m_link.Reopen()) {
        LinkEnded();
        return false;
    }
    m_state = LinkState::Open;
    m_phase = 0;
    m_answeredThisCycle = false;
    m_unansweredThisCycle = false;
    // Nothing of the lost time goes out, but a robot that may have been left walking is
    // stopped: what walked it is not followed any more.
    if (m_walking)
        Send(WalkingStop());
    return true;
}

bool RobotSession::Tick() {
    if (m_state != LinkState::Reconnecting || m_clock() < m_reconnectAtMs)
        return false;
    Reopen();
    return true;
}

bool RobotSession::Reconnect() {
    return Reopen() && !Down();
}

std::optional<std::uint64_t> RobotSession::NextDueMs() const {
    if (m_state == LinkState::Reconnecting)
        return m_reconnectAtMs;
    return std::nullopt;
}

int RobotSession::Ask(const char* variable) {
    if (Down() || (m_pause && m_pause()))
        return NO_ANSWER;
    bool gone = false;
    const int value = m_link.Query(variable, gone);
    if (gone)
        LinkEnded();
    else if (value == NO_ANSWER && m_pause && m_pause())
        return NO_ANSWER; // given up for what waits: the value stays as it was
    if (value != NO_ANSWER)
        m_answeredThisCycle = true;
    else
        m_unansweredThisCycle = true;
    m_status.Record(variable, value, m_clock());
    return value;
}

void RobotSession::PollStep() {
    if (Down())
        return;
    // The sample keeps the answers themselves, so that a front end can tell "no answer" from
    // a value; the cycle decides what is asked when.
    const bool cycleEnds = m_phase == LAST_PHASE;
    RunStatusPollStep(
        m_phase, [this](const char* variable) { return Ask(variable); }, [](int, const char*) {});
    if (!cycleEnds || Down())
        return;
    // A cycle whose every question was left out or given up says nothing of the robot.
    if (m_answeredThisCycle)
        m_state = LinkState::Open;
    else if (m_unansweredThisCycle)
        m_state = LinkState::Silent;
    m_answeredThisCycle = false;
    m_unansweredThisCycle = false;
}

void RobotSession::Leave() {
    if (m_walking && !Down())
        Send(WalkingStop());
    m_link.Close();
}
