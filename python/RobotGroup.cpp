// The robots of a Robot or a Troupe: the troupe's links under one session, its refusals and
// failures turned into the module's kinds.
#include "python/RobotGroup.h"

#include "link/AddressText.h"
#include "link/RobotLink.h"
#include "link/RobotVocabulary.h"
#include "robots/SteadyClock.h"
#include "robots/TroupeRoutineRobot.h"
#include "robots/Vocabulary.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace {

// Drives one or more robots as a single session and throws a RoxuFailure when something is refused
// or fails. Single commands go through m_session, which knows the possible postures and whether
// the robots walk. Query and Run talk to m_troupe directly, so Run must tell m_session afterwards,
// through Assume, how it left the robots. Calls that need a live link start with CheckOpen;
// Reconnect does not, since a session that is down is its very case. Once Leave has set m_closed,
// the group cannot be used again.
constexpr const char* CLOSED_TEXT = "the robot's link was closed";
constexpr const char* LOST_TEXT = "the link to the robot is lost";

// Why a robot's link did not open, as the kind the module raises.
RoxuFailure FailureOfOpen(const Troupe& troupe, std::size_t robot, const std::string& label) {
    // The address and answered model are filled in for all kinds of failure; only the kind and the
    // message depend on the case below.
    RoxuFailure failure;
    failure.address = AddressText(troupe.Member(robot).address);
    failure.model = troupe.AnsweredModel(robot);
    switch (troupe.OpenResult(robot).failure) {
    case OpenFailure::NoModelAnswer:
        failure.kind = FailureKind::NoAnswer;
        failure.message = label + ": connected, but the model check went unanswered";
        break;
    case OpenFailure::NoConnection:
        // Nothing took the connection request within its bound: no answer, not a refusal.
        failure.kind = FailureKind::NoAnswer;
        failure.message = label + ": " + troupe.OpenError(robot);
        break;
    case OpenFailure::OtherModel:
        // Here the connection worked and the robot did answer, so the message gives both the model
        // it named and the supported one.
        failure.kind = FailureKind::NotAVmb7;
        failure.message = label + ": the robot answered model " + std::to_string(failure.model) +
                          " to the model check, not " + std::to_string(SUPPORTED_MODEL);
        break;
    default:
        failure.kind = FailureKind::ConnectionRefused;
        failure.message = label + ": " + troupe.OpenError(robot);
        break;
    }
    return failure;
}

// Only the exact text of a named walking command counts; the same text with anything added is not
// taken for a walk.
bool IsWalk(const std::string& text) {
    const std::vector<NamedCommand>& all = NamedCommands();
    return std::any_of(all.begin(), all.end(), [&text](const NamedCommand& command) {
        return command.Walks() && command.text == text;
    });
}

// The troupe's player, watched for whether the robots may be left walking.
class WatchedRoutineRobot final : public RoutineRobot {
public:
    explicit WatchedRoutineRobot(TroupeRoutineRobot& robot) : m_robot(robot) {}

    std::size_t Count() const override { return m_robot.Count(); }
    std::string Label(std::size_t robot) const override { return m_robot.Label(robot); }
    std::vector<std::size_t> Send(const std::string& command) override {
        // Set before sending, because a send that fails for some robots may still have set others
        // walking.
        if (IsWalk(command))
            walking = true;
        std::vector<std::size_t> failed = m_robot.Send(command);
        // The stop must have reached every robot. If one of two fails, the flag stays set and Run
        // will treat the group as possibly walking.
        if (command == WalkingStop().text && failed.empty())
            walking = false;
        return failed;
    }
    std::vector<int> Query(const char* variable, const std::vector<std::size_t>& robots) override {
        return m_robot.Query(variable, robots);
    }
    bool Interrupted() override { return m_robot.Interrupted(); }
    bool Print(const std::string& line) override { return m_robot.Print(line); }

    // Read by Run after the routine has ended, to tell the session whether the robots may still be
    // walking.
    bool walking = false;

private:
    TroupeRoutineRobot& m_robot;
};

// Where a routine that ran through leaves the robots: the last step's postures, when the last
// step is one that plays at the end (not the end of a block or of a move of its own).
PostureSet PosturesAfterRun(const std::vector<RoutineStep>& steps) {
    // With no steps nothing is known about the posture, and a full set stands for that: any
    // posture is possible.
    if (steps.empty())
        return PostureSet().set();
    switch (steps.back().kind) {
    case StepKind::Send:
    case StepKind::Look:
    case StepKind::Play:
    case StepKind::Sleep:
    case StepKind::WaitIdle:
    case StepKind::Query:
        return steps.back().after;
    default:
        return PostureSet().set();
    }
}

} // namespace

// Splits a routine's error text into pairs of line number and message. With the name "dance",
// "dance:12: no such move" becomes 12 and "no such move"; a line without that prefix gets number
// 0, and empty lines are skipped.
std::vector<std::pair<int, std::string>> RoutineLines(const std::string& text,
                                                      const std::string& name) {
    std::vector<std::pair<int, std::string>> lines;
    const std::string prefix = name + ":";
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        if (line.empty())
            continue;
        int number = 0;
        if (line.compare(0, prefix.size(), prefix) == 0) {
            const char* first = line.data() + prefix.size();
            const char* last = line.data() + line.size();
            const auto [next, problem] = std::from_chars(first, last, number);
            // A number must have been read, with a colon after it and at least one character after
            // that. Otherwise the line is kept whole below.
            if (problem == std::errc() && next + 1 < last && *next == ':') {
                // Skips the colon and at most one blank, so further indentation stays in the
                // message.
                lines.emplace_back(number, std::string(next + 1 + (next[1] == ' ')));
                continue;
            }
        }
        // What follows an error on lines of its own (the closest names) belongs to it.
        if (!lines.empty() && std::isspace(static_cast<unsigned char>(line.front())))
            lines.back().second += "\n" + line;
        else
            lines.emplace_back(0, line);
    }
    return lines;
}

// A full set gives an empty list, since naming every posture would say nothing about where the
// robot is.
std::vector<std::string> PostureNames(const PostureSet& postures) {
    std::vector<std::string> names;
    if (postures.all())
        return names;
    for (int posture = 0; posture < POSTURE_COUNT; ++posture) {
        if (postures.test(static_cast<std::size_t>(posture)))
            names.push_back(GetPostureName(posture));
    }
    return names;
}

// The link works on m_troupe and the session on the link. All robots must open: if one fails, the
// group is closed again and the constructor throws.
RobotGroup::RobotGroup(std::vector<TroupeMember> members, unsigned connectTimeoutMs)
    : m_troupe(std::move(members)), m_link(m_troupe, SteadyClockMs),
      m_session(m_link, SteadyClockMs, false) {
    // Kept by each link, so a reconnect waits no longer either.
    if (connectTimeoutMs > 0)
        for (std::size_t i = 0; i < m_troupe.Size(); ++i)
            m_troupe.Link(i).SetConnectTimeoutMs(connectTimeoutMs);
    m_troupe.OpenAll();
    const std::vector<std::size_t> failed = m_troupe.NotOpened();
    if (failed.empty())
        return;
    // Kind, address and model come from the first robot that failed; the others only add their
    // messages, separated by semicolons.
    RoxuFailure failure = FailureOfOpen(m_troupe, failed.front(), Label(failed.front()));
    for (std::size_t i = 1; i < failed.size(); ++i)
        failure.message += "; " + FailureOfOpen(m_troupe, failed[i], Label(failed[i])).message;
    // A constructor that throws runs no destructor, so the robots that did open must be closed
    // here.
    m_troupe.CloseAll();
    m_closed = true;
    throw failure;
}

RobotGroup::~RobotGroup() {
    Leave();
}

std::string RobotGroup::Label(std::size_t robot) const {
    const TroupeMember& member = m_troupe.Member(robot);
    return member.name.empty() ? AddressText(member.address)
                               : member.name + " (" + AddressText(member.address) + ")";
}

// Builds the failure without throwing it, from the robots whose state in m_link is Lost.
RoxuFailure RobotGroup::Lost(const std::string& what) const {
    RoxuFailure failure;
    failure.kind = FailureKind::LinkLost;
    std::vector<std::size_t> lost;
    for (std::size_t i = 0; i < m_link.Size(); ++i) {
        if (m_link.State(i) == RobotAnswer::Lost)
            lost.push_back(i);
    }
    // An address is given only when it points to one robot: the single one lost, or the only one
    // in the group even if it is not marked lost. With two lost of three it stays empty and the
    // message names both.
    if (lost.size() == 1 || m_link.Size() == 1)
        failure.address = AddressText(m_troupe.Member(lost.empty() ? 0 : lost.front()).address);
    failure.message = what;
    if (!lost.empty() && m_link.Size() > 1) {
        failure.message += ": ";
        for (std::size_t i = 0; i < lost.size(); ++i)
            failure.message += (i ? ", " : "") + Label(lost[i]);
    }
    return failure;
}

// The closed state is tested first, so a group that was left reports Closed and not a lost link.
void RobotGroup::CheckOpen() {
    if (m_closed)
        throw RoxuFailure{FailureKind::Closed, CLOSED_TEXT, {}, NO_ANSWER, {}, {}};
    if (m_session.Down())
        throw Lost(LOST_TEXT);
}

void RobotGroup::Send(const SessionCommand& command) {
    CheckOpen();
    switch (m_session.Send(command)) {
    case SendOutcome::Sent:
        return;
    // The session refused the command for its posture, so the failure carries the postures it
    // holds possible; the list is empty when any is.
    case SendOutcome::Refused: {
        RoxuFailure failure;
        failure.kind = FailureKind::WrongPosture;
        failure.message = m_session.Refusal(command);
        failure.postures = PostureNames(m_session.Postures());
        throw failure;
    }
    case SendOutcome::Failed:
    case SendOutcome::NotSent:
        break;
    }
    throw Lost(command.label + ": " + m_session.lastResult);
}

// Goes to the session directly and ignores the outcome, so unlike Send it throws no RoxuFailure
// when the stop is refused or fails.
void RobotGroup::StopIfWalking() {
    if (!m_closed && m_session.Walking() && !m_session.Down())
        m_session.Send(WalkingStop());
}

std::vector<StatusSample> RobotGroup::Status() {
    CheckOpen();
    for (const char* variable :
         {VAR_BATTERY, VAR_BUSY, VAR_PINK_BALL, VAR_BONE, VAR_DISTANCE, VAR_CLIFF_DISTANCE}) {
        bool gone = false;
        // The answers are not used here; the samples are taken from m_link once all variables have
        // been asked. One lost link ends the whole call.
        m_link.Query(variable, gone);
        if (gone)
            throw Lost(LOST_TEXT);
    }
    std::vector<StatusSample> samples;
    for (std::size_t i = 0; i < m_link.Size(); ++i)
        samples.push_back(m_link.Status(i));
    return samples;
}

// Gives one value per robot, in the troupe's order. A robot that stays silent on a live connection
// gives an empty value; an ended connection makes the whole call throw, even if others answered.
std::vector<std::optional<int>> RobotGroup::Query(const std::string& variable) {
    CheckOpen();
    const std::vector<int> answers = m_troupe.AskTogether(variable.c_str(), m_troupe.All());
    std::vector<std::optional<int>> values;
    std::vector<std::size_t> ended;
    for (std::size_t i = 0; i < answers.size(); ++i) {
        if (answers[i] != NO_ANSWER)
            values.emplace_back(answers[i]);
        else
            values.emplace_back();
        // The session finds the connection ended at its next command and stops the others.
        if (answers[i] == NO_ANSWER && !m_troupe.Link(i).Drain())
            ended.push_back(i);
    }
    if (ended.empty())
        return values;
    RoxuFailure failure;
    failure.kind = FailureKind::LinkLost;
    failure.address = AddressText(m_troupe.Member(ended.front()).address);
    failure.message = std::string(LOST_TEXT) + ": " + m_troupe.Labels(ended);
    throw failure;
}

void RobotGroup::Reconnect() {
    if (m_closed)
        throw RoxuFailure{FailureKind::Closed, CLOSED_TEXT, {}, NO_ANSWER, {}, {}};
    if (m_session.Reconnect())
        return;
    const std::vector<std::size_t> failed = m_troupe.NotOpened();
    // No robot failed to open, yet the session did not come back, so there is no opening error to
    // report.
    if (failed.empty())
        throw Lost(LOST_TEXT);
    throw FailureOfOpen(m_troupe, failed.front(), Label(failed.front()));
}

// Gives a posture only when exactly one is possible; with none or several it returns -1.
int RobotGroup::KnownPosture() const {
    const PostureSet& postures = m_session.Postures();
    if (postures.count() != 1)
        return -1;
    for (int posture = 0; posture < POSTURE_COUNT; ++posture) {
        if (postures.test(static_cast<std::size_t>(posture)))
            return posture;
    }
    return -1;
}

RoutineEnd RobotGroup::Run(const std::vector<RoutineStep>& steps, const std::string& name,
                           const std::function<bool()>& interrupted,
                           const std::function<bool(const std::string&)>& print) {
    CheckOpen();
    // The commands go to the troupe past m_session, with the watcher between the player and the
    // troupe to note walking.
    TroupeRoutineRobot troupe(m_troupe, interrupted, print);
    WatchedRoutineRobot robot(troupe);
    std::string why;
    const RoutineEnd end = PlayRoutine(steps, name, robot, why);
    if (end == RoutineEnd::Done) {
        // Without this the session would go on judging commands by the postures from before the
        // routine.
        m_session.Assume(PosturesAfterRun(steps), robot.walking);
        return end;
    }
    // However the run ends early, it never leaves a robot walking.
    const bool stopped = troupe.StopWalking().empty();
    // The routine may have stopped at any step, so any posture is possible. Walking stays set only
    // if the robots may have been walking and the stop did not reach them all.
    m_session.Assume(PostureSet().set(), robot.walking && !stopped);
    // Only Failed becomes an exception; other early ends are returned, with the stop already sent.
    if (end != RoutineEnd::Failed)
        return end;
    std::vector<std::size_t> ended = troupe.Failed();
    for (std::size_t i = 0; i < m_troupe.Size(); ++i) {
        // Robots already listed are not drained or added again; the others are checked because a
        // connection may have ended without a failed command.
        if (std::find(ended.begin(), ended.end(), i) == ended.end() && !m_troupe.Link(i).Drain())
            ended.push_back(i);
    }
    RoxuFailure failure;
    failure.message = why;
    failure.lines = RoutineLines(why, name);
    // An ended connection outranks the routine's own error as the kind, but the player's message
    // and its split lines are kept in both cases.
    if (!ended.empty()) {
        failure.kind = FailureKind::LinkLost;
        failure.address = AddressText(m_troupe.Member(ended.front()).address);
    } else {
        failure.kind = FailureKind::RoutineError;
    }
    throw failure;
}

void RobotGroup::Leave() {
    if (m_closed)
        return;
    // Set before the session is left, so a second call, such as the destructor's after an explicit
    // Leave, returns at once.
    m_closed = true;
    m_session.Leave();
}
