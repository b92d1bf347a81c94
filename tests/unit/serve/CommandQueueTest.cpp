// The order of commands from many pages, on a virtual clock: the latest walk or head position
// wins, the rest queue up to eight deep, and a held walk stops when its page goes quiet.
#include "cli/serve/CommandQueue.h"
#include "link/Commands.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

namespace {

WebOrder Named(const std::string& name) {
    WebOrder order;
    if (!OrderForName(name, order))
        ADD_FAILURE() << name;
    return order;
}

WebOrder Action(const char* name) {
    char text[PLAY_COMMAND_SIZE];
    FormatPlayCommand(text, name);
    return {OrderKind::Queued, name, text, false, name};
}

// Everything the queue hands out now, in order.
std::vector<std::string> Drain(CommandQueue& queue) {
    std::vector<std::string> texts;
    while (auto taken = queue.Take())
        texts.push_back(taken->order.text);
    return texts;
}

} // namespace

TEST(CommandQueue, TheLatestWalkAndHeadPositionWinWhileTheyWait) {
    CommandQueue queue;
    for (const char* name : {"fwd", "left", "look up", "bl", "look down", "fr"})
        EXPECT_TRUE(queue.Offer(Named(name), "p"));
    // One walk and one head position remain; the head position was offered earlier.
    EXPECT_EQ(Drain(queue), (std::vector<std::string>{"PLAY:ACTION:MOVE.HEAD.FAST:0:-45",
                                                      CMD_WALK_FORWARD_RIGHT}));
    // A stop replaces the walk it follows; a look after it cannot swallow it.
    queue.Offer(Named("fwd"), "p");
    queue.Offer(Named("stop"), "p");
    queue.Offer(Named("look centre"), "p");
    EXPECT_EQ(Drain(queue),
              (std::vector<std::string>{CMD_STOP_WALK, "PLAY:ACTION:MOVE.HEAD.FAST:0:0"}));
}

TEST(CommandQueue, PosturesProgramsAndActionsQueueEightDeepInOrder) {
    CommandQueue queue;
    std::vector<std::string> expected;
    for (std::size_t i = 0; i < CommandQueue::QUEUE_DEPTH; ++i) {
        const WebOrder order = i % 2 ? Named("sit") : Action("L_EDSP.M_JOY.S_MOUTHSTOP");
        EXPECT_TRUE(queue.Offer(order, "p")) << i;
        expected.push_back(order.text);
    }
    EXPECT_FALSE(queue.Offer(Named("stand"), "p"));
    // Walks never wait behind a full queue's refusal.
    EXPECT_TRUE(queue.Offer(Named("fwd"), "p"));
    expected.push_back(CMD_WALK_FORWARD);
    EXPECT_EQ(Drain(queue), expected);
    EXPECT_TRUE(queue.Offer(Named("stand"), "p"));
}

// Each order costs the sender's pause; a robot that may be walking into something gets its
// stop before everything that waits, the page's stop and the watchdogs' alike.
TEST(CommandQueue, TheWalkingStopGoesBeforeEverythingThatWaits) {
    CommandQueue queue;
    for (const char* name : {"sit", "look up", "stand", "fwd"})
        queue.Offer(Named(name), "p");
    EXPECT_FALSE(queue.StopWaits());
    queue.Offer(Named("stop"), "p");
    EXPECT_TRUE(queue.StopWaits());
    EXPECT_EQ(Drain(queue),
              (std::vector<std::string>{CMD_STOP_WALK, CMD_SIT, "PLAY:ACTION:MOVE.HEAD.FAST:0:45",
                                        CMD_STAND}));
    queue.Offer(Named("lie"), "p");
    queue.Hold("h", Named("fwd"), "p", 0);
    EXPECT_FALSE(queue.StopWaits());
    queue.Tick(CommandQueue::HOLD_SILENCE_MS, false);
    EXPECT_TRUE(queue.StopWaits());
    EXPECT_EQ(Drain(queue), (std::vector<std::string>{CMD_STOP_WALK, CMD_LIE}));
}

TEST(CommandQueue, AHeldWalkStopsOneSecondAfterItsPageLastTold) {
    CommandQueue queue;
    queue.Hold("h1", Named("fwd"), "p", 0);
    EXPECT_EQ(Drain(queue), std::vector<std::string>{CMD_WALK_FORWARD});
    // The page tells every 250 ms: nothing more goes out, however long it holds.
    for (std::uint64_t t = 250; t <= 5000; t += 250) {
        queue.Hold("h1", Named("fwd"), "p", t);
        queue.Tick(t + 249, false);
        EXPECT_TRUE(queue.Empty()) << t;
    }
    EXPECT_EQ(queue.NextDeadline(false), 6000u);
    queue.Tick(5999, false);
    EXPECT_TRUE(queue.Empty());
    queue.Tick(6000, false);
    const auto stop = queue.Take();
    ASSERT_TRUE(stop);
    EXPECT_EQ(stop->order.text, CMD_STOP_WALK);
    EXPECT_EQ(stop->from, "");
    EXPECT_FALSE(queue.NextDeadline(false));
    // A beat that comes late starts nothing again; the release finds no hold.
    queue.Release("h1", "p");
    queue.Tick(9000, false);
    EXPECT_TRUE(queue.Empty());
}

TEST(CommandQueue, AReleaseStopsOnlyTheHoldThatIsInEffect) {
    const struct {
        const char* name;
        std::vector<std::string> between; // tapped between the hold and its release
        std::vector<std::string> afterRelease;
    } cases[] = {
        {"plain release", {}, {CMD_STOP_WALK}},
        {"a tap took over", {"left"}, {}},
        {"a look meanwhile", {"look up"}, {CMD_STOP_WALK}},
    };
    for (const auto& c : cases) {
        CommandQueue queue;
        queue.Hold("h", Named("fwd"), "p", 0);
        for (const std::string& name : c.between)
            queue.Offer(Named(name), "p");
        Drain(queue);
        queue.Release("h", "p");
        EXPECT_EQ(Drain(queue), c.afterRelease) << c.name;
        queue.Tick(60000, false);
        EXPECT_TRUE(queue.Empty()) << c.name;
    }
}

TEST(CommandQueue, AnotherHoldTakesOverAndTheOldReleaseIsIgnored) {
    CommandQueue queue;
    queue.Hold("a", Named("fwd"), "p", 0);
    queue.Hold("b", Named("right"), "q", 100);
    EXPECT_EQ(Drain(queue), std::vector<std::string>{CMD_TURN_RIGHT});
    queue.Release("a", "p");
    EXPECT_TRUE(queue.Empty());
    // The same hold changing direction sends the new one.
    queue.Hold("b", Named("left"), "q", 200);
    EXPECT_EQ(Drain(queue), std::vector<std::string>{CMD_TURN_LEFT});
    queue.Tick(1199, false);
    EXPECT_TRUE(queue.Empty());
    queue.Tick(1200, false);
    EXPECT_EQ(Drain(queue), std::vector<std::string>{CMD_STOP_WALK});
}

// Whether the robot walks is the session's word, told to the queue; a walk still waiting or
// held counts as well.
TEST(CommandQueue, TheLastPageLeavingStopsARobotThatMayWalk) {
    const struct {
        const char* name;
        bool walking;                     // the session's word
        std::vector<std::string> waiting; // offered, not yet taken
        bool held;                        // a walk held down on a page
        bool stops;
    } cases[] = {
        {"nothing sent", false, {}, false, false},
        {"walking", true, {}, false, true},
        {"a walk still waiting", false, {"bwd"}, false, true},
        {"a held walk", false, {}, true, true},
        {"sitting", false, {"sit"}, false, false},
        {"a look waiting", false, {"look up"}, false, false},
    };
    for (const auto& c : cases) {
        CommandQueue queue;
        if (c.held) {
            queue.Hold("h", Named("fwd"), "p", 0);
            Drain(queue);
        }
        for (const std::string& name : c.waiting)
            queue.Offer(Named(name), "p");
        queue.PagesLeft(c.walking);
        const std::vector<std::string> left = Drain(queue);
        // What was waiting besides a walk still goes out; the stop takes a walk's place.
        const bool stopped =
            std::find(left.begin(), left.end(), std::string(CMD_STOP_WALK)) != left.end();
        EXPECT_EQ(stopped, c.stops) << c.name;
        EXPECT_EQ(std::count(left.begin(), left.end(), std::string(CMD_WALK_BACKWARD)), 0)
            << c.name;
    }
}

// A phone that sleeps or loses its link says nothing: the pages' silence is what stops a walk,
// tapped or held, and only a robot that may walk.
TEST(CommandQueue, AWalkingRobotStopsWhenNoPageWasHeardForTwoSeconds) {
    const struct {
        const char* name;
        void (*start)(CommandQueue&);
        bool walking; // the session's word after the start
        bool stops;
    } cases[] = {
        {"a tapped walk",
         [](CommandQueue& q) {
             q.Offer(Named("fwd"), "p");
             q.Take();
         },
         true, true},
        {"a tapped walk still waiting", [](CommandQueue& q) { q.Offer(Named("fwd"), "p"); }, false,
         true},
        {"a held walk", [](CommandQueue& q) { q.Hold("h", Named("left"), "p", 0); }, true, true},
        {"standing", [](CommandQueue& q) { q.Offer(Named("stand"), "p"); }, false, false},
    };
    for (const auto& c : cases) {
        CommandQueue queue;
        queue.Heard(0);
        c.start(queue);
        if (c.walking)
            Drain(queue);
        // Beats every 500 ms keep it going, however long.
        for (std::uint64_t t = 500; t <= 10000; t += 500) {
            queue.Heard(t);
            if (c.name == std::string("a held walk"))
                queue.Hold("h", Named("left"), "p", t);
            EXPECT_FALSE(queue.Tick(t + 499, c.walking)) << c.name << " " << t;
        }
        if (c.stops) {
            EXPECT_EQ(queue.NextDeadline(c.walking).value_or(0),
                      c.name == std::string("a held walk") ? 11000u : 12000u)
                << c.name;
        } else {
            EXPECT_FALSE(queue.NextDeadline(c.walking)) << c.name;
        }
        // Silence from the last beat at 10 s (held walks have their own shorter watchdog).
        if (c.name != std::string("a held walk")) {
            EXPECT_FALSE(queue.Tick(11999, c.walking)) << c.name;
            EXPECT_EQ(queue.Tick(12000, c.walking), c.stops) << c.name;
        } else {
            queue.Tick(11000, c.walking);
            EXPECT_TRUE(queue.Tick(12000, c.walking)) << c.name;
        }
        std::vector<std::string> left = Drain(queue);
        if (!c.walking && !c.stops)
            left.erase(left.begin()); // the stand
        EXPECT_EQ(left,
                  c.stops ? std::vector<std::string>{CMD_STOP_WALK} : std::vector<std::string>{})
            << c.name;
        // Once for each silence, even while the session still says walking.
        EXPECT_FALSE(queue.Tick(20000, c.walking)) << c.name;
        EXPECT_FALSE(queue.NextDeadline(c.walking)) << c.name;
        EXPECT_TRUE(queue.Empty()) << c.name;
        // Heard again, the rule holds again.
        queue.Heard(30000);
        EXPECT_EQ(queue.Tick(32000, true), true) << c.name;
    }
}
