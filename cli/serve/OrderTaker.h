// What the web side of roxu serve needs of the robot side: ServeRobot in the program, a
// recorder in tests.
#pragma once

#include "cli/serve/WebOrder.h"
#include "robots/Routine.h"

#include <string>
#include <vector>

class OrderTaker {
public:
    virtual ~OrderTaker() = default;
    // False when the queue is full and the page must wait.
    virtual bool Offer(const WebOrder& order, const std::string& from) = 0;
    // True while the link to the robot is down: an order now would not be sent.
    virtual bool LinkDown() { return false; }
    virtual void Hold(const std::string& id, const WebOrder& order, const std::string& from) = 0;
    virtual void Release(const std::string& id, const std::string& from) = 0;
    // A page that may drive is still there (its heartbeat).
    virtual void Heard() = 0;
    // No page is open any more.
    virtual void PagesLeft() = 0;
    virtual void Reconnect() = 0;
    // The robot's status as JSON.
    virtual std::string Status() = 0;
    // A checked routine to play on the link, one at a time: false while one plays.
    virtual bool RunProgram(std::vector<RoutineStep> steps) {
        (void)steps;
        return false;
    }
    // Ends the program's run, if any, and sends the walking stop whatever played.
    virtual void StopProgram() {}
    // Who drives and who asks, as JSON, for the status the pages read.
    virtual void Driving(const std::string& json) { (void)json; }
};
