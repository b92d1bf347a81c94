// The adapters' IPv4 networks from GetAdaptersInfo (iphlpapi, on every Windows since 98).
#include "platform/NetworkInterfaces.h"

#include <windows.h>

#include <iphlpapi.h>

#include <cstdio>
#include <vector>

namespace plat {

namespace {

// "a.b.c.d" into four bytes; false for anything else.
bool ReadDotted(const char* text, std::uint8_t (&bytes)[4]) {
    unsigned n[4];
    char extra;
    if (std::sscanf(text, "%u.%u.%u.%u%c", &n[0], &n[1], &n[2], &n[3], &extra) != 4)
        return false;
    for (int i = 0; i < 4; ++i) {
        if (n[i] > 255)
            return false;
        bytes[i] = static_cast<std::uint8_t>(n[i]);
    }
    return true;
}

constexpr int LIST_ATTEMPTS = 3; // the list may grow between asking for its size and reading it

} // namespace

std::vector<InterfaceNetwork> ListInterfaceNetworks() {
    std::vector<InterfaceNetwork> networks;
    ULONG size = 0;
    std::vector<unsigned char> buffer;
    DWORD status = ::GetAdaptersInfo(nullptr, &size);
    for (int attempt = 0; attempt < LIST_ATTEMPTS && status == ERROR_BUFFER_OVERFLOW; ++attempt) {
        buffer.resize(size);
        status = ::GetAdaptersInfo(reinterpret_cast<IP_ADAPTER_INFO*>(buffer.data()), &size);
    }
    if (status != ERROR_SUCCESS)
        return networks;
    for (const auto* a = reinterpret_cast<const IP_ADAPTER_INFO*>(buffer.data()); a; a = a->Next) {
        if (a->Type == MIB_IF_TYPE_LOOPBACK)
            continue;
        for (const IP_ADDR_STRING* ip = &a->IpAddressList; ip; ip = ip->Next) {
            InterfaceNetwork n{};
            n.name = a->Description;
            // An adapter that is down or has no address yet lists 0.0.0.0.
            if (!ReadDotted(ip->IpAddress.String, n.address) ||
                !ReadDotted(ip->IpMask.String, n.mask) ||
                (n.address[0] | n.address[1] | n.address[2] | n.address[3]) == 0)
                continue;
            networks.push_back(n);
        }
    }
    return networks;
}

} // namespace plat
