// Bytes from the system's own source of randomness, for secrets such as an access key.
#pragma once

#include <cstddef>

namespace plat {

// Fills bytes with size random bytes fit for a secret; false when the source cannot be read,
// and then nothing is to be made of bytes.
bool SystemRandom(void* bytes, std::size_t size);

} // namespace plat
