// Which connections roxu serve keeps when others crowd it. A connection is keyless until a
// request on it shows the right key; from then on it is the user's page and is never closed to
// make room. Keyless connections are few per address and short-lived whatever they ask, and
// give way to a new connection when every place is taken: the oldest of the address that
// holds the most, so that a crowd from elsewhere cannot keep the user's page from loading.
// Not thread-safe; the server's thread calls it and tells it the time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

class ConnectionRoster {
public:
    using Id = std::uint64_t;
    static constexpr Id NONE = 0;

    struct Limits {
        std::size_t total = 64;
        std::size_t keylessPerAddress = 8;
        // A keyless connection waits for requests this long after it came, and no longer.
        std::uint64_t keylessMs = 5000;
    };

    explicit ConnectionRoster(Limits limits);

    // A new connection from address: its id, or NONE when every place is held by connections
    // that showed the key. makeWay is set to the keyless connection to close for it, or NONE;
    // that one is off the roster already.
    Id Admit(const std::string& address, std::uint64_t nowMs, Id& makeWay);
    void ShowedKey(Id id);
    // The connection has closed; an id no longer on the roster is ignored.
    void Left(Id id);
    // When the wait for the connection's next request, begun at nowMs and bounded by waitMs,
    // ends: a keyless connection's ends keylessMs after it came, whatever it asked meanwhile.
    std::uint64_t WaitEndsMs(Id id, std::uint64_t nowMs, std::uint64_t waitMs) const;

    std::size_t Count() const { return m_entries.size(); }
    std::size_t Keyless(const std::string& address) const;
    bool Holds(Id id) const { return m_entries.count(id) != 0; }

private:
    struct Entry {
        std::string address;
        std::uint64_t sinceMs;
        bool keyed;
    };
    // The oldest keyless connection from address, or NONE.
    Id OldestKeyless(const std::string& address) const;

    Limits m_limits;
    // Ids grow with each connection, so the first keyless one of an address is its oldest.
    std::map<Id, Entry> m_entries;
    Id m_next = 1;
};
