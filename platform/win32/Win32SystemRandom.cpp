// Randomness on Windows: RtlGenRandom (advapi32's SystemFunction036), the generator behind
// CryptGenRandom, there since Windows XP and without a provider to acquire.
#include "platform/SystemRandom.h"

#include <windows.h>

#include <ntsecapi.h>

namespace plat {

bool SystemRandom(void* bytes, std::size_t size) {
    auto* out = static_cast<unsigned char*>(bytes);
    // One call takes a ULONG's worth; a key is far shorter, but the bound costs nothing.
    while (size > 0) {
        const ULONG part = size > 0x10000 ? 0x10000 : static_cast<ULONG>(size);
        if (!RtlGenRandom(out, part))
            return false;
        out += part;
        size -= part;
    }
    return true;
}

} // namespace plat
