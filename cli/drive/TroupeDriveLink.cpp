// roxu drive's link to a troupe: the troupe's sender and questions, one state per robot.
#include "cli/drive/TroupeDriveLink.h"

#include "cli/drive/DriveSession.h"
#include "link/Commands.h"
#include "link/RobotVocabulary.h"
#include "robots/Troupe.h"

#include <algorithm>
#include <iterator>

namespace {

// One value of a robot's row: flag chooses StatusFlagText, which takes no unit, over
// StatusValueText, which does.
struct ShownVariable {
    const char* variable;
    const char* name;
    bool flag;
    const char* unit;
};
// What the status cycle asks, once each.
constexpr ShownVariable SHOWN[] = {
    {VAR_BATTERY, "battery", false, "%"},     {VAR_BUSY, "busy", true, ""},
    {VAR_PINK_BALL, "ball", true, ""},        {VAR_BONE, "bone", true, ""},
    {VAR_DISTANCE, "distance", false, " mm"}, {VAR_CLIFF_DISTANCE, "cliff", false, " mm"},
};

const char* AnswerText(RobotAnswer answer) {
    switch (answer) {
    case RobotAnswer::NotAsked:
        return "-";
    case RobotAnswer::Answering:
        return "answering";
    case RobotAnswer::NoAnswer:
        return "no answer";
    case RobotAnswer::Lost:
        return "LOST";
    }
    // Reached only by a value outside the enumerators, since each of them returns above.
    return "";
}

} // namespace

// The per-robot vectors are sized once here and indexed by the robot's place in the troupe, so the
// troupe must outlive this link and keep its size and order.
TroupeDriveLink::TroupeDriveLink(Troupe& troupe)
    : m_troupe(troupe), m_state(troupe.Size(), RobotAnswer::NotAsked), m_values(troupe.Size()),
      m_unanswered(troupe.Size(), 0) {}

std::size_t TroupeDriveLink::Size() const {
    return m_troupe.Size();
}

// Places in the troupe, in ascending order. A robot in NoAnswer still counts as up: its connection
// stands and it goes on getting commands and questions.
std::vector<std::size_t> TroupeDriveLink::Up() const {
    std::vector<std::size_t> robots;
    for (std::size_t i = 0; i < Size(); ++i) {
        if (m_state[i] != RobotAnswer::Lost)
            robots.push_back(i);
    }
    return robots;
}

// The lost robots are marked before Up is asked, so the stop goes only to those whose connection
// still stands.
void TroupeDriveLink::Ended(const std::vector<std::size_t>& robots) {
    for (std::size_t robot : robots)
        m_state[robot] = RobotAnswer::Lost;
    // The others may be walking on a key that no longer reaches the whole group.
    const std::vector<std::size_t> others = Up();
    if (!others.empty())
        m_troupe.SendTogether(CMD_STOP_WALK, others);
}

bool TroupeDriveLink::Send(const char* text) {
    const std::vector<std::size_t> robots = Up();
    // One robot already lost holds back the whole group: nothing is sent until Reopen has brought
    // it back.
    if (robots.size() < Size())
        return false;
    std::vector<std::size_t> ended = m_troupe.SendTogether(text, robots);
    // A connection the robot closed or reset shows in a drain after the send.
    for (std::size_t robot : robots) {
        // Only robots the send did not already report are drained, so none is listed twice.
        if (std::find(ended.begin(), ended.end(), robot) == ended.end() &&
            !m_troupe.Link(robot).Drain())
            ended.push_back(robot);
    }
    if (ended.empty())
        return true;
    // False even though the other robots got the command; Ended has sent them the walking stop by
    // now.
    Ended(ended);
    return false;
}

int TroupeDriveLink::Query(const char* variable, bool& gone) {
    const std::vector<std::size_t> robots = Up();
    // Answers line up with robots by position, not by place in the troupe: with robot 1 of three
    // lost, robots is {0, 2} and answers[1] belongs to robot 2.
    const std::vector<int> answers = m_troupe.AskTogether(variable, robots);
    std::vector<std::size_t> ended;
    int first = NO_ANSWER;
    for (std::size_t i = 0; i < robots.size(); ++i) {
        const std::size_t robot = robots[i];
        // A missing answer is stored too and replaces the earlier value, so the row shows how the
        // latest question went.
        m_values[robot][variable] = answers[i];
        if (answers[i] != NO_ANSWER) {
            m_state[robot] = RobotAnswer::Answering;
            m_unanswered[robot] = 0;
            if (first == NO_ANSWER)
                first = answers[i];
        } else if (!m_troupe.Link(robot).Drain()) {
            // Only collected here; Ended runs after the loop, once every answer has been recorded.
            ended.push_back(robot);
        } else if (++m_unanswered[robot] >= std::size(SHOWN)) {
            // SHOWN has six entries, so the sixth question in a row without an answer changes the
            // state, whichever variables were asked. A single answer sets the count back to 0.
            m_state[robot] = RobotAnswer::NoAnswer;
        }
    }
    gone = !ended.empty();
    if (gone)
        Ended(ended);
    return first;
}

bool TroupeDriveLink::Reopen() {
    std::vector<std::size_t> lost;
    for (std::size_t i = 0; i < Size(); ++i) {
        if (m_state[i] == RobotAnswer::Lost)
            lost.push_back(i);
    }
    // Open's result is not used here; Opened tells below which robots are back.
    m_troupe.EachTogether(lost, [this](std::size_t robot) {
        CRobotLink& link = m_troupe.Link(robot);
        link.Close();
        link.Open(m_troupe.Member(robot).address);
    });
    std::vector<std::size_t> back;
    for (std::size_t robot : lost) {
        if (m_troupe.Opened(robot)) {
            // Its row shows "-" until it answers a question, and its count of unanswered questions
            // starts afresh.
            m_state[robot] = RobotAnswer::NotAsked;
            m_unanswered[robot] = 0;
            back.push_back(robot);
        }
    }
    // It may have been left walking on a command that reached it as its link ended.
    if (!back.empty())
        m_troupe.SendTogether(CMD_STOP_WALK, back);
    // True only with the whole group up. Robots that came back now are no longer Lost, so the next
    // try opens just the rest.
    return Up().size() == Size();
}

void TroupeDriveLink::Close() {
    m_troupe.CloseAll();
}

std::string TroupeDriveLink::RowText(std::size_t robot) const {
    // Whether it answers comes first, where a narrow terminal does not cut it off.
    std::string row = m_troupe.Member(robot).Label() + "  " + AnswerText(m_state[robot]);
    for (const ShownVariable& shown : SHOWN) {
        const auto found = m_values[robot].find(shown.variable);
        // A variable this robot was never asked has no entry and is passed on as nullopt, unlike a
        // question without an answer, which is stored as NO_ANSWER.
        const std::optional<int> value =
            found == m_values[robot].end() ? std::nullopt : std::optional<int>(found->second);
        row += std::string("  ") + shown.name + " " +
               (shown.flag ? StatusFlagText(value) : StatusValueText(value, shown.unit));
    }
    return row;
}

// Counts from the place given to the end of the troupe, so the number of rows shown as from covers
// just the robots without a row. NotAsked does not count.
std::size_t TroupeDriveLink::NotAnswering(std::size_t from) const {
    std::size_t count = 0;
    for (std::size_t i = from; i < Size(); ++i) {
        if (m_state[i] == RobotAnswer::NoAnswer || m_state[i] == RobotAnswer::Lost)
            ++count;
    }
    return count;
}

std::size_t TroupeRowsShown(std::size_t robots, std::size_t room) {
    if (robots <= room)
        return robots;
    // With 5 robots and room for 3, two get rows and the third line sums up the other 3. Room 0 is
    // handled apart because 0 - 1 would wrap to a huge unsigned number.
    return room == 0 ? 0 : room - 1;
}

std::string TroupeSummaryText(std::size_t hidden, std::size_t notAnswering) {
    return std::to_string(hidden) + " more, " +
           (notAnswering == 0 ? std::string("all answering")
                              : std::to_string(notAnswering) + " not answering");
}
