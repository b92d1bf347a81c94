// The settings store of a backend that keeps none: nothing is remembered, nothing is stored.
#include "platform/ProfileStore.h"

namespace plat {

std::optional<std::string> ReadProfileText(const char*, const char*, const char*, const char*) {
    return std::nullopt;
}

bool WriteProfileText(const char*, const char*, const char*, const char*, const char*) {
    return false;
}

} // namespace plat
