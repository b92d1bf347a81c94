// What the simulated robot is doing and what its sensors read, as a function of time.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace sim {

class RobotState {
public:
    // The seed picks one of many equally plausible histories of the sensor values.
    explicit RobotState(std::uint64_t seed);

    // Takes a command (anything but a query) received nowMs after the simulator started.
    void Command(std::string_view text, std::int64_t nowMs);

    // The value of a variable nowMs after start, or nothing for a name the robot doesn't
    // keep. The model number is not the robot's state and is answered elsewhere. A question
    // about the ball counts towards SeeBallAfter's.
    std::optional<int> Value(std::string_view name, std::int64_t nowMs);

    // From now on the ball is not seen by the first questions about it, over every
    // connection, and seen by every one after them, in place of the drawn sightings: a
    // routine that waits for the ball then ends at a known question.
    void SeeBallAfter(std::uint64_t questions);

private:
    int Battery(std::int64_t nowMs) const;
    int Wait(std::int64_t nowMs) const;
    bool Sees(std::uint64_t kind, std::int64_t slotMs, int oneIn, std::int64_t nowMs) const;
    int Distance(std::int64_t nowMs) const;
    int Cliff(std::int64_t nowMs) const;
    std::uint64_t Noise(std::uint64_t kind, std::int64_t slot) const;

    std::uint64_t m_seed;
    bool m_walking = false;
    std::int64_t m_busyUntilMs = 0;
    std::optional<std::uint64_t> m_ballAfter;
    std::uint64_t m_ballQuestions = 0;
};

} // namespace sim
