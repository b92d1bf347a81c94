// Randomness on POSIX: the kernel's /dev/urandom.
#include "platform/SystemRandom.h"

#include <fstream>

namespace plat {

bool SystemRandom(void* bytes, std::size_t size) {
    std::ifstream source("/dev/urandom", std::ios::binary);
    return static_cast<bool>(
        source.read(static_cast<char*>(bytes), static_cast<std::streamsize>(size)));
}

} // namespace plat
