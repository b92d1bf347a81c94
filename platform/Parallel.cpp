// Side-by-side work on std::thread; a work whose thread cannot be made runs on the caller's.
#include "platform/Parallel.h"

#include "platform/Winsock.h"

#include <algorithm>
#include <cstdint>
#include <system_error>
#include <thread>
#include <vector>

namespace plat {

void RunSideBySide(std::size_t count, const std::function<void(std::size_t index)>& work) {
    if (count == 0)
        return;
    if (count == 1) {
        work(0);
        return;
    }
    const std::uint64_t start = WaitedMs();
    std::vector<std::uint64_t> ends(count, start);
    auto lane = [&](std::size_t i) {
        ThisThreadWaitedMs() = start;
        work(i);
        ends[i] = WaitedMs();
    };
    std::vector<std::thread> threads;
    std::vector<std::size_t> leftOver;
    threads.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        try {
            threads.emplace_back(lane, i);
        } catch (const std::system_error&) {
            leftOver.push_back(i); // no more threads to be had: these go one after another
        }
    }
    for (std::size_t i : leftOver) {
        lane(i);
        ThisThreadWaitedMs() = start;
    }
    for (std::thread& t : threads)
        t.join();
    ThisThreadWaitedMs() = *std::max_element(ends.begin(), ends.end());
}

} // namespace plat
