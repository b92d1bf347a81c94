// The one link to the robot behind roxu serve, on a thread of its own: the orders of every
// page through one queue into the panel's sender, and the panel's status cycle, whose answers
// go out to the pages as they come.
#pragma once

#include "cli/serve/CommandQueue.h"
#include "cli/serve/OrderTaker.h"
#include "robots/RobotSession.h"
#include "robots/TroupeSessionLink.h"

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class Troupe;

// The status as the page reads it: each value a number, null before its question, -1 for no
// answer; busy, ball and bone 1 or 0 as the status reading reads them; the link's state and
// whether the robot may walk.
// stoppedUnheard: the last stop came because no page had been heard from. stale: for each
// value whose answer is more than a status cycle old at nowMs, that answer and its age, in
// milliseconds and as screens say it.
std::string ServeStatusJson(const RobotSession& session, bool stoppedUnheard = false,
                            std::uint64_t nowMs = 0);

class ServeRobot final : public OrderTaker {
public:
    // status: the status as JSON, after every step of the cycle and every change of the link.
    // sent: an order that went to the robot, or what became of it when it did not.
    using StatusListener = std::function<void(const std::string& json)>;
    using SentListener = std::function<void(const QueuedOrder& order, SendOutcome outcome,
                                            const std::string& result)>;

    // robot is a troupe of one whose link is open.
    ServeRobot(Troupe& robot, StatusListener status, SentListener sent);
    ~ServeRobot() override;

    // From the pages (any thread). Offer is false when the queue is full.
    bool Offer(const WebOrder& order, const std::string& from) override;
    void Hold(const std::string& id, const WebOrder& order, const std::string& from) override;
    void Release(const std::string& id, const std::string& from) override;
    void Heard() override;
    void PagesLeft() override;
    bool LinkDown() override;
    // Closes the link and opens it again with the model check, on the link's thread, at once;
    // a lost link is also opened again on its own every 2 s.
    void Reconnect() override;
    // The status as JSON, as last read.
    std::string Status() override;
    // The program plays on the link's thread between the pages' orders: an order that comes
    // during the run ends it first, and so does Stop, after which the walking stop goes out.
    bool RunProgram(std::vector<RoutineStep> steps) override;
    void StopProgram() override;
    // Who drives, in every status from now on; told to the pages at once.
    void Driving(const std::string& json) override;

    // The link's thread: runs until Quit, then stops a walking robot and closes the link.
    void Run();
    void Quit();

private:
    void Publish();
    // The last status with the run and who drives added; under the lock.
    std::string StatusWithPagesLocked(const std::string& status) const;
    void PlayProgram(const std::vector<RoutineStep>& steps);
    // True once the run must end: Stop, an order of a page, a reconnect, the end of serve.
    bool ProgramInterrupted();
    // The watchdogs' stops, due by now; under the lock.
    void TickLocked();
    // For the status cycle, asked before a question and between its waits: whether an order
    // waits (a page's, a watchdog's, the Program view's stop or run), for which the question
    // is given up or not asked.
    bool OrderWaits();

    TroupeSessionLink m_link;
    StatusListener m_status;
    SentListener m_sent;
    RobotSession m_session; // the sender and status cycle on the link, on the link's thread

    std::mutex m_mutex;
    std::condition_variable m_wake;
    CommandQueue m_queue;
    bool m_quit = false;
    bool m_reconnect = false;
    std::string m_statusJson;
    std::string m_robotAddress, m_robotName; // for the page's heading; the name may be empty
    bool m_walking = false;                  // the session's word, for the pages' thread
    bool m_linkDown = false;                 // the same
    bool m_stoppedUnheard = false;           // the last stop came because no page was heard from
    std::optional<std::vector<RoutineStep>> m_program; // waiting for the link's thread
    bool m_programPlaying = false;
    bool m_stopProgram = false;
    std::string m_programJson = "null"; // the run as the pages read it
    std::string m_drivingJson = "null"; // who drives, as the pages read it
};
