// The robots behind one of the module's Robot or Troupe objects: their links opened together
// with the model check, one session on them, and what went wrong in the words the module
// raises it with.
#pragma once

#include "robots/RobotSession.h"
#include "robots/Routine.h"
#include "robots/Troupe.h"
#include "robots/TroupeSessionLink.h"

#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// One kind a Python exception class.
enum class FailureKind {
    ConnectionRefused, // nothing listens, or the connection could not be made
    NoAnswer,          // connected, but the model check went unanswered
    NotAVmb7,          // the model check answered another model
    WrongPosture,      // an action that does not start from where the robot is
    RoutineError,      // a routine that does not check
    LinkLost,          // the connection ended, or a command did not get out
    Closed,            // the robot was let go of already
};

struct RoxuFailure {
    FailureKind kind = FailureKind::LinkLost;
    std::string message;
    std::string address;                            // the robot it happened to, where one did
    int model = NO_ANSWER;                          // NotAVmb7: what it answered
    std::vector<std::string> postures;              // WrongPosture: where the robot may be
    std::vector<std::pair<int, std::string>> lines; // RoutineError: each error and its line
};

// The errors of a check or a failed step ("NAME:LINE: why", one a line) as (line, why) pairs;
// line 0 for a line of no routine line. The lines below an error that are indented (the
// closest names) stay with it.
std::vector<std::pair<int, std::string>> RoutineLines(const std::string& text,
                                                      const std::string& name);

// The names of the postures of a set, in the catalogue's order; empty when every one is
// possible (nothing is known).
std::vector<std::string> PostureNames(const PostureSet& postures);

// The caller holds Lock() around every other call: one call at a time on the links, whatever
// thread it comes from.
class RobotGroup {
public:
    // Opens every robot's link at once; throws the failure of the first that did not open
    // (the others are closed again: nothing is sent to any). A connect bound of 0 leaves each
    // connection request to the system's bound.
    explicit RobotGroup(std::vector<TroupeMember> members, unsigned connectTimeoutMs = 0);
    ~RobotGroup();
    RobotGroup(const RobotGroup&) = delete;
    RobotGroup& operator=(const RobotGroup&) = delete;

    std::unique_lock<std::mutex> Lock() { return std::unique_lock<std::mutex>(m_mutex); }

    // Sends command to every robot; throws WrongPosture when the session refuses it and
    // LinkLost when it did not get out.
    void Send(const SessionCommand& command);
    // The walking stop, when a robot may still walk and the link is up; never throws.
    void StopIfWalking();
    // The six values of the status, asked of every robot side by side; each robot's sample.
    std::vector<StatusSample> Status();
    // A variable of every robot, side by side; nothing where a robot gave no answer.
    std::vector<std::optional<int>> Query(const std::string& variable);
    // Closes the links and opens them again, the model check included.
    void Reconnect();
    // Plays a checked routine on every robot together, as roxu run does, and a run that ends
    // early stops every walk; the session then follows where the routine left the robots.
    // Throws LinkLost when a robot's link failed on the way, RoutineError for any other
    // failed step.
    RoutineEnd Run(const std::vector<RoutineStep>& steps, const std::string& name,
                   const std::function<bool()>& interrupted,
                   const std::function<bool(const std::string&)>& print);
    // The posture the robots are known to be in, or -1.
    int KnownPosture() const;
    // The walking stop if a robot may walk, then the links closed; later calls throw Closed.
    void Leave();

    bool Closed() const { return m_closed; }
    bool Walking() const { return m_session.Walking(); }
    const PostureSet& Postures() const { return m_session.Postures(); }
    void AssumePosture(int posture) { m_session.AssumePosture(posture); }
    Troupe& Robots() { return m_troupe; }
    RobotSession& Session() { return m_session; }
    // The robot's name and address, as messages call it.
    std::string Label(std::size_t robot) const;

private:
    void CheckOpen();
    RoxuFailure Lost(const std::string& what) const;

    std::mutex m_mutex;
    Troupe m_troupe;
    TroupeSessionLink m_link;
    RobotSession m_session;
    bool m_closed = false;
};
