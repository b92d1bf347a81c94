#include "platform/HostLookup.h"

#include <windows.h>
#include <winsock.h>

#include <cstring>

namespace plat {

// Winsock 1.1's own lookup, as the link's sockets are 1.1: XP has nothing newer in wsock32.
std::optional<std::array<unsigned char, 4>> LookUpHostIpv4(const std::string& name) {
    WSADATA data;
    if (::WSAStartup(MAKEWORD(1, 1), &data) != 0)
        return std::nullopt;
    std::optional<std::array<unsigned char, 4>> address;
    const hostent* host = ::gethostbyname(name.c_str());
    if (host && host->h_addrtype == AF_INET && host->h_length == 4 && host->h_addr_list &&
        host->h_addr_list[0]) {
        std::array<unsigned char, 4> bytes{};
        std::memcpy(bytes.data(), host->h_addr_list[0], bytes.size());
        address = bytes;
    }
    ::WSACleanup();
    return address;
}

} // namespace plat
