// The interfaces' IPv4 networks from getifaddrs.
#include "platform/NetworkInterfaces.h"

#include <cstring>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace plat {

// Gives one entry per IPv4 address, so an interface with two addresses appears twice under the
// same name. A failed getifaddrs looks the same as having no networks: an empty list.
std::vector<InterfaceNetwork> ListInterfaceNetworks() {
    std::vector<InterfaceNetwork> networks;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0)
        return networks;
    for (const ifaddrs* i = list; i; i = i->ifa_next) {
        // An interface without an address has a null ifa_addr, so that is tested before the family
        // is read.
        if (!i->ifa_addr || !i->ifa_netmask || i->ifa_addr->sa_family != AF_INET)
            continue;
        // Interfaces that are down and loopback are left out.
        if (!(i->ifa_flags & IFF_UP) || (i->ifa_flags & IFF_LOOPBACK))
            continue;
        InterfaceNetwork n{};
        n.name = i->ifa_name ? i->ifa_name : "";
        const auto* address = reinterpret_cast<const sockaddr_in*>(i->ifa_addr);
        const auto* mask = reinterpret_cast<const sockaddr_in*>(i->ifa_netmask);
        std::memcpy(n.address, &address->sin_addr, sizeof n.address); // network order
        std::memcpy(n.mask, &mask->sin_addr, sizeof n.mask);
        networks.push_back(n);
    }
    ::freeifaddrs(list);
    return networks;
}

} // namespace plat
