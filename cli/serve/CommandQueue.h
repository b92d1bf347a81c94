// The way from many pages to the one sender: walks and head positions where the latest wins,
// a short queue for the rest, held walks that stop when their page stops telling.
// Not thread-safe; its owner locks around it and tells it the time.
#pragma once

#include "cli/serve/WebOrder.h"

#include <cstdint>
#include <deque>
#include <optional>
#include <string>

// An order on its way, with the page's address it came from ("" for the server's own).
struct QueuedOrder {
    WebOrder order;
    std::string from;
};

class CommandQueue {
public:
    // Postures, programs and actions waiting at most; one more is refused.
    static constexpr std::size_t QUEUE_DEPTH = 8;
    // A held walk whose page has not told for this long is stopped.
    static constexpr std::uint64_t HOLD_SILENCE_MS = 1000;
    // A walking robot whose pages have all been silent for this long is stopped: a phone
    // that sleeps or loses its link cannot say that it has gone.
    static constexpr std::uint64_t PAGE_SILENCE_MS = 2000;

    // False when order had to be refused because the queue is full (only Queued orders).
    bool Offer(const WebOrder& order, const std::string& from);
    // A walk or turn held down: the first call for a hold sends it, later calls with the
    // same id and order only say that the page still holds it.
    void Hold(const std::string& id, const WebOrder& order, const std::string& from,
              std::uint64_t nowMs);
    // The hold ended on its page: the walking stop, unless another order took its place.
    void Release(const std::string& id, const std::string& from);
    // The last page has gone: a robot that may walk (walking, the session's word) is stopped,
    // as is a walk still waiting or held.
    void PagesLeft(bool walking);
    // A page that may drive was heard from: its heartbeat or any of its orders.
    void Heard(std::uint64_t nowMs);
    // Stops a held walk whose page has gone quiet, and a robot that may walk (walking, the
    // session's word) when no page has been heard from lately; true for the latter.
    bool Tick(std::uint64_t nowMs, bool walking);
    // When Tick has something to do next, if ever.
    std::optional<std::uint64_t> NextDeadline(bool walking) const;

    // The next order to send: the walking stop before everything, else the oldest first.
    std::optional<QueuedOrder> Take();
    bool Empty() const;
    // Whether the walking stop waits to go out.
    bool StopWaits() const;

private:
    struct Slot {
        QueuedOrder entry;
        std::uint64_t sequence;
    };
    struct HeldWalk {
        std::string id;
        std::string text;
        std::uint64_t lastBeatMs;
    };

    void Put(std::optional<Slot>& slot, const WebOrder& order, const std::string& from);
    void Stop(const std::string& from);
    bool MayWalk(bool walking) const;

    std::optional<Slot> m_walk;
    std::optional<Slot> m_head;
    std::deque<Slot> m_queue;
    std::optional<HeldWalk> m_hold;
    std::uint64_t m_nextSequence = 0;
    std::optional<std::uint64_t> m_heardMs;
    bool m_stoppedUnheard = false; // once for each silence
};
