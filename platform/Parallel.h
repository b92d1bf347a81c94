// Work for several robots at once: one thread each, joined before the caller goes on.
#pragma once

#include <cstddef>
#include <functional>

namespace plat {

// Runs work(0) to work(count - 1) side by side and returns once every one has ended. A
// single work runs on the caller's thread. The time waited in Sleep (WaitedMs) runs side by
// side as well: each work starts from the caller's, and afterwards the caller's has gone on
// by the longest of theirs, as a clock on the wall would have.
void RunSideBySide(std::size_t count, const std::function<void(std::size_t index)>& work);

} // namespace plat
