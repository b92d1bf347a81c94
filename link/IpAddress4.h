// The robot's IPv4 address as four bytes, first byte first.
#pragma once

#include <cstdint>

struct IpAddress4 {
    std::uint8_t bytes[4];
};
