// Several robots at once, each on a link of its own: opened side by side, sent the same
// command together, asked side by side.
#pragma once

#include "link/RobotLink.h"
#include "robots/TroupeList.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// Where the opening of one robot of a troupe is, as it goes.
using TroupeOpenProgress = std::function<void(std::size_t robot, const OpenStep& step)>;

class Troupe {
public:
    explicit Troupe(std::vector<TroupeMember> members);
    Troupe(const Troupe&) = delete;
    Troupe& operator=(const Troupe&) = delete;

    std::size_t Size() const { return m_members.size(); }
    const TroupeMember& Member(std::size_t robot) const { return m_members[robot]; }
    CRobotLink& Link(std::size_t robot) { return *m_links[robot]; }

    // Opens every link at once, each with its own model check, so that the whole takes as long
    // as the slowest robot. Afterwards Opened and OpenError tell how each went.
    // progress, when given, hears each robot's steps, from the robot's own thread.
    void OpenAll(const TroupeOpenProgress& progress = {});
    // Closes the robot's link and opens it again, model check included: true once it is open.
    bool Reopen(std::size_t robot, const OpenProgress& progress = {});
    bool Opened(std::size_t robot) const { return m_links[robot]->IsOpen(); }
    // How the robot's last opening went, and why it failed in a few words ("" when it did not).
    const OpenReport& OpenResult(std::size_t robot) const { return m_reports[robot]; }
    std::string OpenError(std::size_t robot) const { return OpenFailureText(m_reports[robot]); }
    // What the robot answered for its model at the last opening (NO_ANSWER for nothing).
    int AnsweredModel(std::size_t robot) const { return m_reports[robot].model; }
    // The robots whose link did not open, in the troupe's order.
    std::vector<std::size_t> NotOpened() const;

    // Sends text to each robot listed at the same moment (one send each, one after another),
    // then one pause for all and each one's drain: the robots whose send failed. None listed,
    // nothing sent and no pause.
    std::vector<std::size_t> SendTogether(const std::string& text,
                                          const std::vector<std::size_t>& robots);
    // Asks each robot listed, side by side: the answers in the same order (NO_ANSWER where
    // a robot gave none).
    std::vector<int> AskTogether(const char* variable, const std::vector<std::size_t>& robots);
    // The same, each question given up once giveUp says so (asked from each robot's lane, so
    // at the same time from several threads): gaveUp[i] is set for a robot whose question was.
    std::vector<int> AskTogether(const char* variable, const std::vector<std::size_t>& robots,
                                 const std::function<bool()>& giveUp,
                                 std::vector<unsigned char>& gaveUp);
    // Runs work for each robot listed, side by side, and returns once every one has ended.
    void EachTogether(const std::vector<std::size_t>& robots,
                      const std::function<void(std::size_t robot)>& work);

    // Every robot, in the troupe's order.
    std::vector<std::size_t> All() const;
    // The labels of the robots listed, joined by ", ".
    std::string Labels(const std::vector<std::size_t>& robots) const;

    void CloseAll();

private:
    std::vector<TroupeMember> m_members;
    std::vector<std::unique_ptr<CRobotLink>> m_links;
    std::vector<OpenReport> m_reports;
};
