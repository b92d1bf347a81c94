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

// What roxu prints where a robot has no link: the link's words, or that the model check failed.
constexpr const char* MODEL_CHECK_FAILED_TEXT = "no model 7 answered the model check";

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
    void OpenAll();
    bool Opened(std::size_t robot) const { return m_links[robot]->IsOpen(); }
    const std::string& OpenError(std::size_t robot) const { return m_openErrors[robot]; }
    // What the robot answered for its model at the last opening (NO_ANSWER for nothing).
    int AnsweredModel(std::size_t robot) const { return m_models[robot]; }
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
    std::vector<std::string> m_openErrors;
    std::vector<int> m_models;
};
