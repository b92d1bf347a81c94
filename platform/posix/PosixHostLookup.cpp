/*
 * Resolves a host name to one IPv4 address through getaddrinfo, blocking until the resolver
 * answers. The first usable result wins, and a failed lookup or one without IPv4 gives nullopt.
 */
#include "platform/HostLookup.h"

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>

namespace plat {

std::optional<std::array<unsigned char, 4>> LookUpHostIpv4(const std::string& name) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(name.c_str(), nullptr, &hints, &found) != 0 || !found)
        return std::nullopt;
    std::optional<std::array<unsigned char, 4>> address;
    for (const addrinfo* a = found; a && !address; a = a->ai_next) {
        if (a->ai_family != AF_INET || a->ai_addrlen < sizeof(sockaddr_in))
            continue;
        const auto* in = reinterpret_cast<const sockaddr_in*>(a->ai_addr);
        std::array<unsigned char, 4> bytes{};
        std::memcpy(bytes.data(), &in->sin_addr.s_addr, bytes.size());
        address = bytes;
    }
    ::freeaddrinfo(found);
    return address;
}

} // namespace plat
