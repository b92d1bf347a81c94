// Per-address and total bounds on roxu serve's connections, the key holder's never crowded out.
#include "cli/serve/ConnectionRoster.h"

#include <algorithm>

// Keeps a table of open connections and decides which one yields to a newcomer. Admit enters a
// connection as keyless, ShowedKey lifts it out of the reach of eviction, and Left removes it. The
// class closes nothing itself: the caller must close the connection named in makeWay.
ConnectionRoster::ConnectionRoster(Limits limits) : m_limits(limits) {}

ConnectionRoster::Id ConnectionRoster::OldestKeyless(const std::string& address) const {
    for (const auto& [id, entry] : m_entries) {
        if (!entry.keyed && entry.address == address)
            return id;
    }
    return NONE;
}

std::size_t ConnectionRoster::Keyless(const std::string& address) const {
    return static_cast<std::size_t>(
        std::count_if(m_entries.begin(), m_entries.end(), [&address](const auto& e) {
            return !e.second.keyed && e.second.address == address;
        }));
}

ConnectionRoster::Id ConnectionRoster::Admit(const std::string& address, std::uint64_t nowMs,
                                             Id& makeWay) {
    makeWay = NONE;
    // One leaves as one enters, so the total does not grow and needs no check on this path.
    if (Keyless(address) >= m_limits.keylessPerAddress) {
        makeWay = OldestKeyless(address);
    } else if (m_entries.size() >= m_limits.total) {
        // The address holding the most keyless connections gives up its oldest; among equals
        // the oldest connection of all, which a new page's own is not.
        std::map<std::string, std::size_t> held;
        for (const auto& [id, entry] : m_entries) {
            if (!entry.keyed)
                ++held[entry.address];
        }
        std::size_t most = 0;
        for (const auto& [id, entry] : m_entries) {
            // The strict comparison keeps the first id met: if one address holds 3 and 5 and
            // another 4 and 6, connection 3 goes.
            if (!entry.keyed && held[entry.address] > most) {
                most = held[entry.address];
                makeWay = id;
            }
        }
        if (makeWay == NONE)
            return NONE;
    }
    // Ids start at 1, so erasing NONE removes nothing.
    m_entries.erase(makeWay);
    const Id id = m_next++;
    m_entries.emplace(id, Entry{address, nowMs, false});
    return id;
}

void ConnectionRoster::ShowedKey(Id id) {
    if (auto found = m_entries.find(id); found != m_entries.end())
        found->second.keyed = true;
}

void ConnectionRoster::Left(Id id) {
    m_entries.erase(id);
}

std::uint64_t ConnectionRoster::WaitEndsMs(Id id, std::uint64_t nowMs, std::uint64_t waitMs) const {
    const auto found = m_entries.find(id);
    if (found == m_entries.end())
        return nowMs;
    if (found->second.keyed)
        return nowMs + waitMs;
    // Arrived at 1000 with keylessMs 5000, a wait of 3000 begun at 4000 ends at 6000, not 7000.
    return std::min(nowMs + waitMs, found->second.sinceMs + m_limits.keylessMs);
}
