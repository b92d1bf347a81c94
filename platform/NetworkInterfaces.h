// The IPv4 networks of this machine's interfaces, as a program that looks for hosts needs them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace plat {

// One IPv4 address of an interface that is up and not a loopback, and its network's mask.
struct InterfaceNetwork {
    std::string name;
    std::uint8_t address[4];
    std::uint8_t mask[4];
};

// Every such address, in the order the system lists them (getifaddrs, GetAdaptersInfo).
// Empty when there is none or the system cannot say.
std::vector<InterfaceNetwork> ListInterfaceNetworks();

} // namespace plat
