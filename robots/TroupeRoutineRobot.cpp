// The troupe behind a routine: sends on the troupe, failures remembered for the walking stop.
#include "robots/TroupeRoutineRobot.h"

#include "link/Commands.h"

#include <algorithm>

// Keeps a growing list of the robots whose send failed and hands each command to the troupe for
// the remaining ones only, so that a failed robot gets neither the later commands nor the walking
// stop.
TroupeRoutineRobot::TroupeRoutineRobot(Troupe& troupe, std::function<bool()> interrupted,
                                       std::function<bool(const std::string&)> print)
    : m_troupe(troupe), m_interrupted(std::move(interrupted)), m_print(std::move(print)) {}

std::string TroupeRoutineRobot::Label(std::size_t robot) const {
    return m_troupe.Member(robot).Label();
}

std::vector<std::size_t> TroupeRoutineRobot::Reachable() const {
    std::vector<std::size_t> robots;
    for (std::size_t robot : m_troupe.All()) {
        if (std::find(m_failed.begin(), m_failed.end(), robot) == m_failed.end())
            robots.push_back(robot);
    }
    return robots;
}

std::vector<std::size_t> TroupeRoutineRobot::Send(const std::string& command) {
    const std::vector<std::size_t> failed = m_troupe.SendTogether(command, Reachable());
    // Robots already listed were not sent to, so none is entered twice; the sort then restores the
    // troupe's order, e.g. 2 followed by 0 becomes 0, 2.
    m_failed.insert(m_failed.end(), failed.begin(), failed.end());
    std::sort(m_failed.begin(), m_failed.end());
    return failed;
}

std::vector<int> TroupeRoutineRobot::Query(const char* variable,
                                           const std::vector<std::size_t>& robots) {
    // The caller's list is asked as it stands, without leaving out failed robots.
    return m_troupe.AskTogether(variable, robots);
}

std::vector<std::size_t> TroupeRoutineRobot::StopWalking() {
    // Failures here are only returned; m_failed stays as it was.
    return m_troupe.SendTogether(CMD_STOP_WALK, Reachable());
}
