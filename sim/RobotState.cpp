// The simulated robot's movements and sensor readings.
#include "sim/RobotState.h"

#include "sim/SimConstants.h"

#include <algorithm>

namespace sim {

namespace {

bool StartsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// One step of splitmix64: a well-mixed 64-bit value from any input.
std::uint64_t Mix(std::uint64_t x) {
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

// Each changing value draws from its own stream.
constexpr std::uint64_t KIND_PINK_BALL = 1;
constexpr std::uint64_t KIND_BONE = 2;
constexpr std::uint64_t KIND_DISTANCE = 3;
constexpr std::uint64_t KIND_CLIFF = 4;

} // namespace

RobotState::RobotState(std::uint64_t seed) : m_seed(seed) {}

// Walking and turning have no end time of their own: they set a flag that holds until STOP_WALK,
// while the other movements set a deadline. Text that matches no branch leaves the state as it
// was.
void RobotState::Command(std::string_view text, std::int64_t nowMs) {
    std::int64_t busy = 0;
    if (StartsWith(text, WALK_PREFIX) || StartsWith(text, TURN_PREFIX)) {
        m_walking = true;
    } else if (text == STOP_WALK) {
        m_walking = false;
    } else if (StartsWith(text, PLAY_ACTION_PREFIX)) {
        busy = ACTION_BUSY_MS;
    } else if (text == STAND || text == SIT || text == LIE) {
        busy = POSTURE_BUSY_MS;
    } else if (StartsWith(text, MOVE_HEAD_PREFIX)) {
        busy = HEAD_BUSY_MS;
    }
    // The later deadline wins, so a short movement can't cut a longer one. An action at 0 ms is
    // busy until 2000; a head move at 500 would end at 800, and 2000 stands.
    if (busy > 0)
        m_busyUntilMs = std::max(m_busyUntilMs, nowMs + busy);
}

// The count restarts here, so questions asked before this call don't use up the new number.
void RobotState::SeeBallAfter(std::uint64_t questions) {
    m_ballAfter = questions;
    m_ballQuestions = 0;
}

std::optional<int> RobotState::Value(std::string_view name, std::int64_t nowMs) {
    if (name == VAR_BATTERY)
        return Battery(nowMs);
    if (name == VAR_WAIT)
        return Wait(nowMs);
    // The count is compared before it is raised. With 2 set, the first two questions compare 0 and
    // 1 and get 0; the third compares 2 and gets 1.
    if (name == VAR_PINK_BALL && m_ballAfter)
        return m_ballQuestions++ >= *m_ballAfter ? 1 : 0;
    if (name == VAR_PINK_BALL)
        return Sees(KIND_PINK_BALL, PINK_BALL_SLOT_MS, PINK_BALL_ONE_IN, nowMs) ? 1 : 0;
    if (name == VAR_BONE)
        return Sees(KIND_BONE, BONE_SLOT_MS, BONE_ONE_IN, nowMs) ? 1 : 0;
    if (name == VAR_DISTANCE)
        return Distance(nowMs);
    if (name == VAR_CLIFF)
        return Cliff(nowMs);
    return std::nullopt;
}

int RobotState::Battery(std::int64_t nowMs) const {
    // Whole minutes count: at 299999 ms 4 percent are used and 83 remain. The floor of 5 is
    // reached after 82 minutes.
    std::int64_t used = std::max<std::int64_t>(nowMs, 0) / BATTERY_DRAIN_MS_PER_PERCENT;
    return static_cast<int>(
        std::max<std::int64_t>(BATTERY_START_PERCENT - used, BATTERY_FLOOR_PERCENT));
}

int RobotState::Wait(std::int64_t nowMs) const {
    return m_walking || nowMs < m_busyUntilMs ? 1 : 0;
}

bool RobotState::Sees(std::uint64_t kind, std::int64_t slotMs, int oneIn,
                      std::int64_t nowMs) const {
    // Time counts by slot number, so questions within one slot get the same answer: with 4000 ms
    // slots, 4000 and 7999 both draw from slot 1.
    return Noise(kind, nowMs / slotMs) % static_cast<std::uint64_t>(oneIn) == 0;
}

int RobotState::Distance(std::int64_t nowMs) const {
    // Moves smoothly from one random reading to the next, as a wall comes and goes.
    std::int64_t slot = nowMs / DISTANCE_SLOT_MS;
    std::int64_t into = nowMs % DISTANCE_SLOT_MS;
    auto at = [this](std::int64_t s) {
        return DISTANCE_MIN_MM +
               static_cast<std::int64_t>(Noise(KIND_DISTANCE, s) % (DISTANCE_SPAN_MM + 1));
    };
    std::int64_t from = at(slot);
    std::int64_t to = at(slot + 1);
    // Multiplying before dividing keeps the fraction in whole numbers. At 2500 ms the slot is 1
    // and 500 ms have passed, so readings of 400 and 800 give 400 + 400 * 500 / 2000 = 500.
    return static_cast<int>(from + (to - from) * into / DISTANCE_SLOT_MS);
}

int RobotState::Cliff(std::int64_t nowMs) const {
    return CLIFF_MIN_MM +
           static_cast<int>(Noise(KIND_CLIFF, nowMs / CLIFF_SLOT_MS) % (CLIFF_SPAN_MM + 1));
}

std::uint64_t RobotState::Noise(std::uint64_t kind, std::int64_t slot) const {
    // The kind sits in the top byte, clear of the small seeds the command line allows. The result
    // depends on seed, kind and slot alone, so the same seed repeats the same history.
    return Mix(Mix(m_seed ^ (kind << 56)) ^ static_cast<std::uint64_t>(slot));
}

} // namespace sim
