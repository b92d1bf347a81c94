// A host name's IPv4 address, from the system's resolver (the hosts file, then DNS).
#pragma once

#include <array>
#include <optional>
#include <string>

namespace plat {

// The first IPv4 address the system gives for name, or nothing when it gives none.
std::optional<std::array<unsigned char, 4>> LookUpHostIpv4(const std::string& name);

} // namespace plat
