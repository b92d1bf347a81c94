// roxu drive's link to several robots at once: each command to all of them together, each
// question to all of them side by side, and a row of status for each robot.
#pragma once

#include "cli/drive/DriveLink.h"

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

class Troupe;

// How one robot of the group stands, as its row shows it.
enum class RobotAnswer {
    NotAsked,
    Answering,
    NoAnswer, // a whole cycle of questions went unanswered
    Lost,     // its connection ended; it is opened again with the group
};

// The group moves in step or not at all: once one robot's connection ends, the others get the
// walking stop, the session sees the link lost, and nothing more goes out until every lost
// robot has been opened again (the ones still up keep their links).
class TroupeDriveLink : public DriveLink {
public:
    explicit TroupeDriveLink(Troupe& troupe);

    bool Send(const char* text) override;
    // Asks every robot still up; the first answer in the group's order, or no answer when none
    // gave one. gone when a robot's connection was found ended.
    int Query(const char* variable, bool& gone) override;
    bool Reopen() override;
    void Close() override;

    std::size_t Size() const;
    RobotAnswer State(std::size_t robot) const { return m_state[robot]; }
    // "LABEL  answering  battery 80%  busy no  ...": what the robot last said.
    std::string RowText(std::size_t robot) const;
    // The robots that are not answering or lost.
    std::size_t NotAnswering(std::size_t from) const;

private:
    void Ended(const std::vector<std::size_t>& robots);
    std::vector<std::size_t> Up() const;

    Troupe& m_troupe;
    std::vector<RobotAnswer> m_state;
    std::vector<std::map<std::string, int>> m_values;
    std::vector<std::size_t> m_unanswered; // questions in a row without an answer
};

// How many robots get a row of their own when room rows are free for them: all, if they fit;
// else one row fewer than room, the last row summing up the rest.
std::size_t TroupeRowsShown(std::size_t robots, std::size_t room);
// The line for the robots without a row: "3 more, all answering" or "3 more, 1 not answering".
std::string TroupeSummaryText(std::size_t hidden, std::size_t notAnswering);
