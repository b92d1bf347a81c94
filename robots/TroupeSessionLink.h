// A session's link to its robots, one or several at once: each command to all of them
// together, each question to all of them side by side, and what each robot last said.
#pragma once

#include "robots/SessionLink.h"
#include "robots/StatusSample.h"
#include "robots/Troupe.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

// How one robot of the group stands.
enum class RobotAnswer {
    NotAsked,
    Answering,
    NoAnswer, // a whole cycle of questions went unanswered
    Lost,     // its connection ended; it is opened again with the group
};

// The group moves in step or not at all: once one robot's connection ends, the others get the
// walking stop, the session sees the link lost, and nothing more goes out until every lost
// robot has been opened again (the ones still up keep their links). A connection the robot has
// ended shows in the drain that follows: a reset or a close reads at once as the end, a quiet
// robot as nothing waiting.
class TroupeSessionLink : public SessionLink {
public:
    // clock stamps the answers; by default the link's own waiting clock.
    explicit TroupeSessionLink(Troupe& troupe, std::function<std::uint64_t()> clock = nullptr);

    bool Send(const char* text) override;
    // Asks every robot still up; the first answer in the group's order, or no answer when none
    // gave one. gone when a robot's connection was found ended.
    int Query(const char* variable, bool& gone) override;
    bool Reopen() override;
    void Close() override;
    // From now on every question is given up once giveUp says so (see CRobotLink::Query): a
    // robot's question given up counts neither as its answer nor as a question unanswered.
    // giveUp may be asked from several threads at once.
    void GiveUpQuestionsWhen(std::function<bool()> giveUp) { m_giveUp = std::move(giveUp); }

    // Each opening again (Reopen) tells its steps here, from the robot's own thread: a screen
    // can show the attempts while it waits. Troupe::OpenResult tells how each went.
    void OnOpenProgress(TroupeOpenProgress progress) { m_openProgress = std::move(progress); }

    std::size_t Size() const;
    const Troupe& Robots() const { return m_troupe; }
    RobotAnswer State(std::size_t robot) const { return m_state[robot]; }
    // What the robot last said to the status cycle's questions.
    const StatusSample& Status(std::size_t robot) const { return m_status[robot]; }
    // The robots from robot from on that are not answering or lost.
    std::size_t NotAnswering(std::size_t from) const;

private:
    void Ended(const std::vector<std::size_t>& robots);
    std::vector<std::size_t> Up() const;

    Troupe& m_troupe;
    std::function<std::uint64_t()> m_clock;
    std::function<bool()> m_giveUp;
    std::vector<RobotAnswer> m_state;
    std::vector<StatusSample> m_status;
    std::vector<std::size_t> m_unanswered; // questions in a row without an answer
    TroupeOpenProgress m_openProgress;
};
