// A session's link to a troupe: the troupe's sender and questions, one state per robot.
#include "robots/TroupeSessionLink.h"

#include "link/Commands.h"
#include "link/RobotVocabulary.h"
#include "platform/Winsock.h"
#include "robots/Troupe.h"

#include <algorithm>

namespace {

// The questions of one status cycle: a robot that leaves that many unanswered in a row is
// not answering.
constexpr std::size_t CYCLE_QUESTIONS = 6;

} // namespace

TroupeSessionLink::TroupeSessionLink(Troupe& troupe, std::function<std::uint64_t()> clock)
    : m_troupe(troupe), m_clock(clock ? std::move(clock) : [] { return plat::WaitedMs(); }),
      m_state(troupe.Size(), RobotAnswer::NotAsked), m_status(troupe.Size()),
      m_unanswered(troupe.Size(), 0) {}

std::size_t TroupeSessionLink::Size() const {
    return m_troupe.Size();
}

std::vector<std::size_t> TroupeSessionLink::Up() const {
    std::vector<std::size_t> robots;
    for (std::size_t i = 0; i < Size(); ++i) {
        if (m_state[i] != RobotAnswer::Lost)
            robots.push_back(i);
    }
    return robots;
}

void TroupeSessionLink::Ended(const std::vector<std::size_t>& robots) {
    for (std::size_t robot : robots)
        m_state[robot] = RobotAnswer::Lost;
    // The others may be walking on a command that no longer reaches the whole group.
    const std::vector<std::size_t> others = Up();
    if (!others.empty())
        m_troupe.SendTogether(CMD_STOP_WALK, others);
}

bool TroupeSessionLink::Send(const char* text) {
    const std::vector<std::size_t> robots = Up();
    if (robots.size() < Size())
        return false;
    std::vector<std::size_t> ended = m_troupe.SendTogether(text, robots);
    // A connection the robot closed or reset shows in a drain after the send.
    for (std::size_t robot : robots) {
        if (std::find(ended.begin(), ended.end(), robot) == ended.end() &&
            !m_troupe.Link(robot).Drain())
            ended.push_back(robot);
    }
    if (ended.empty())
        return true;
    Ended(ended);
    return false;
}

int TroupeSessionLink::Query(const char* variable, bool& gone) {
    const std::vector<std::size_t> robots = Up();
    std::vector<unsigned char> gaveUp(robots.size(), 0);
    const std::vector<int> answers = m_giveUp
                                         ? m_troupe.AskTogether(variable, robots, m_giveUp, gaveUp)
                                         : m_troupe.AskTogether(variable, robots);
    const std::uint64_t now = m_clock();
    std::vector<std::size_t> ended;
    int first = NO_ANSWER;
    for (std::size_t i = 0; i < robots.size(); ++i) {
        const std::size_t robot = robots[i];
        if (gaveUp[i])
            continue;
        m_status[robot].Record(variable, answers[i], now);
        if (answers[i] != NO_ANSWER) {
            m_state[robot] = RobotAnswer::Answering;
            m_unanswered[robot] = 0;
            if (first == NO_ANSWER)
                first = answers[i];
        } else if (!m_troupe.Link(robot).Drain()) {
            ended.push_back(robot);
        } else if (++m_unanswered[robot] >= CYCLE_QUESTIONS) {
            m_state[robot] = RobotAnswer::NoAnswer;
        }
    }
    gone = !ended.empty();
    if (gone)
        Ended(ended);
    return first;
}

bool TroupeSessionLink::Reopen() {
    // The lost robots; when none is lost, asking to open the link again means all of them.
    const bool anyLost = Up().size() < Size();
    std::vector<std::size_t> lost;
    for (std::size_t i = 0; i < Size(); ++i) {
        if (m_state[i] == RobotAnswer::Lost || !anyLost)
            lost.push_back(i);
    }
    m_troupe.EachTogether(lost, [this](std::size_t robot) {
        OpenProgress told;
        if (m_openProgress)
            told = [this, robot](const OpenStep& step) { m_openProgress(robot, step); };
        m_troupe.Reopen(robot, told);
    });
    for (std::size_t robot : lost) {
        if (m_troupe.Opened(robot)) {
            m_state[robot] = RobotAnswer::NotAsked;
            m_unanswered[robot] = 0;
        } else {
            m_state[robot] = RobotAnswer::Lost;
        }
    }
    return Up().size() == Size();
}

void TroupeSessionLink::Close() {
    m_troupe.CloseAll();
}

std::size_t TroupeSessionLink::NotAnswering(std::size_t from) const {
    std::size_t count = 0;
    for (std::size_t i = from; i < Size(); ++i) {
        if (m_state[i] == RobotAnswer::NoAnswer || m_state[i] == RobotAnswer::Lost)
            ++count;
    }
    return count;
}
