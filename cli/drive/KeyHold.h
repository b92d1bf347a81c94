// A terminal sends no key releases, only a key's auto-repeat while it is held: this tells a
// new press from a repeat and, for hold to walk, when a walk key has been let go.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

struct SessionCommand;

class KeyHold {
public:
    // A key that arrives again within this long of its last arrival is the terminal's
    // auto-repeat of a held key, not a new press.
    static constexpr std::uint64_t HELD_KEY_GAP_MS = 700;
    // Hold to walk's default: longer than the usual delays before a repeat (500 to 660 ms).
    static constexpr std::uint64_t DEFAULT_RELEASE_MS = 700;

    // hold: a walk key walks only while it is held, and is let go once no repeat has come
    // for releaseMs.
    KeyHold(bool hold, std::uint64_t releaseMs) : m_hold(hold), m_releaseMs(releaseMs) {}

    // True when the key of command, at nowMs, only repeats a held key: nothing goes out.
    // Otherwise its command goes out, and under hold a walk key is held from then on.
    bool Repeats(const SessionCommand& command, std::uint64_t nowMs);
    // Under hold, true once the held walk key has been let go at nowMs; it is held no more.
    bool Released(std::uint64_t nowMs);
    // When the held walk key counts as let go if no repeat comes first.
    std::optional<std::uint64_t> ReleaseAtMs() const;
    // Nothing is held any more (the robot was stopped, or the link lost).
    void Forget();

    bool Hold() const { return m_hold; }
    std::uint64_t ReleaseMs() const { return m_releaseMs; }

private:
    bool m_hold;
    std::uint64_t m_releaseMs;
    // The last key of all, for the repeats of keys that are not held walks.
    std::string m_lastText;
    std::uint64_t m_lastMs = 0;
    // Under hold, the walk key being held and its last arrival.
    std::string m_heldText;
    std::uint64_t m_heldMs = 0;
};
