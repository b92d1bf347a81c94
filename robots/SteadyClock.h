// The time the front ends tell their sessions, gates and queues: milliseconds of the steady
// clock, which no change of the wall clock moves.
#pragma once

#include <cstdint>

std::uint64_t SteadyClockMs();
