// A wait on the link's clock that the user can cut short.
#pragma once

#include <functional>

// How often a wait looks whether the user has asked to stop.
constexpr unsigned WAIT_SLICE_MS = 100;

// Waits ms in steps of at most WAIT_SLICE_MS, looking at interrupted before each step and
// once at the end; false as soon as it says the user has asked to stop.
bool InterruptibleWait(unsigned ms, const std::function<bool()>& interrupted);
