// The order of roxu serve's commands: latest-wins slots, the short queue and the hold watchdog.
#include "cli/serve/CommandQueue.h"

#include "link/Commands.h"

#include <algorithm>

namespace {

// Orders from many pages are merged here into one stream that Take hands out singly. Walks and
// head positions have one slot each, where a newer order replaces the waiting one, and the rest
// line up in m_queue. A sequence number shared by the three lets Take restore the order of
// arrival. Held walks and page silence are watched by Tick, which the owner must call by the time
// NextDeadline gives, since nothing here runs by itself.
WebOrder StopOrder() {
    WebOrder stop;
    OrderForName("stop", stop);
    return stop;
}

} // namespace

// The replacement takes a new number and so loses the old order's place: a walk numbered 3 and
// replaced at 8 now goes after a head order numbered 5.
void CommandQueue::Put(std::optional<Slot>& slot, const WebOrder& order, const std::string& from) {
    slot = Slot{{order, from}, m_nextSequence++};
}

bool CommandQueue::Offer(const WebOrder& order, const std::string& from) {
    switch (order.kind) {
    case OrderKind::Walk:
        // A walk of its own, or a stop, ends what a hold asked for.
        m_hold.reset();
        Put(m_walk, order, from);
        return true;
    case OrderKind::Head:
        Put(m_head, order, from);
        return true;
    case OrderKind::Queued:
        if (m_queue.size() >= QUEUE_DEPTH)
            return false;
        m_queue.push_back({{order, from}, m_nextSequence++});
        return true;
    }
    return false;
}

void CommandQueue::Hold(const std::string& id, const WebOrder& order, const std::string& from,
                        std::uint64_t nowMs) {
    // A repeat only renews the beat, even when Take has already handed out the walk, so holding a
    // button does not send it again.
    if (m_hold && m_hold->id == id && m_hold->text == order.text) {
        m_hold->lastBeatMs = nowMs;
        return;
    }
    Put(m_walk, order, from);
    m_hold = HeldWalk{id, order.text, nowMs};
}

void CommandQueue::Stop(const std::string& from) {
    m_hold.reset();
    Put(m_walk, StopOrder(), from);
}

void CommandQueue::Release(const std::string& id, const std::string& from) {
    if (m_hold && m_hold->id == id)
        Stop(from);
}

// The session's word lags behind orders still waiting here, so a walk in the slot or a hold counts
// as well.
bool CommandQueue::MayWalk(bool walking) const {
    const bool walkWaits = m_walk && m_walk->entry.order.walks;
    return walking || walkWaits || m_hold;
}

void CommandQueue::PagesLeft(bool walking) {
    if (MayWalk(walking))
        Stop("");
}

void CommandQueue::Heard(std::uint64_t nowMs) {
    m_heardMs = nowMs;
    m_stoppedUnheard = false;
}

// With the limit of 1000, a hold last heard at 5000 is stopped at 6000. That stop returns false;
// true is kept for the silence of the pages.
bool CommandQueue::Tick(std::uint64_t nowMs, bool walking) {
    if (m_hold && nowMs >= m_hold->lastBeatMs + HOLD_SILENCE_MS)
        Stop("");
    if (m_heardMs && !m_stoppedUnheard && nowMs >= *m_heardMs + PAGE_SILENCE_MS &&
        MayWalk(walking)) {
        Stop("");
        m_stoppedUnheard = true;
        return true;
    }
    return false;
}

// Mirrors the conditions in Tick; if one changes, the other must too, or the owner wakes too late
// or for nothing.
std::optional<std::uint64_t> CommandQueue::NextDeadline(bool walking) const {
    std::optional<std::uint64_t> next;
    if (m_hold)
        next = m_hold->lastBeatMs + HOLD_SILENCE_MS;
    if (m_heardMs && !m_stoppedUnheard && MayWalk(walking)) {
        const std::uint64_t unheard = *m_heardMs + PAGE_SILENCE_MS;
        next = next ? std::min(*next, unheard) : unheard;
    }
    return next;
}

bool CommandQueue::Empty() const {
    return !m_walk && !m_head && m_queue.empty();
}

bool CommandQueue::StopWaits() const {
    // Goes by the order's text, so a stop is recognised whoever put it in the slot.
    return m_walk && m_walk->entry.order.text == CMD_STOP_WALK;
}

std::optional<QueuedOrder> CommandQueue::Take() {
    // A robot that may be walking somewhere it should not waits for nothing: not for the
    // sender's pause of each order before it.
    if (StopWaits()) {
        QueuedOrder stop = std::move(m_walk->entry);
        m_walk.reset();
        return stop;
    }
    // The oldest of the two slots and the queue's head goes first.
    std::optional<Slot>* slot = nullptr;
    // Stays at the maximum when both slots are empty, so the queue's head then wins the comparison
    // below.
    std::uint64_t oldest = UINT64_MAX;
    for (std::optional<Slot>* s : {&m_walk, &m_head}) {
        if (*s && (*s)->sequence < oldest) {
            oldest = (*s)->sequence;
            slot = s;
        }
    }
    QueuedOrder taken;
    if (!m_queue.empty() && m_queue.front().sequence < oldest) {
        taken = std::move(m_queue.front().entry);
        m_queue.pop_front();
    } else if (slot) {
        taken = std::move((*slot)->entry);
        slot->reset();
    } else {
        return std::nullopt;
    }
    return taken;
}
