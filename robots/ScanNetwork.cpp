// Networks as roxu scan reads, checks and walks them.
#include "robots/ScanNetwork.h"

#include "link/AddressText.h"

#include <algorithm>

namespace {

// Turns network text and interface addresses into ScanNetwork values, tells whether a network is a
// local one, and lists or counts the addresses to probe. Addresses are handled as 32-bit
// host-order numbers, so masking and sorting are plain integer work; ToAddress makes bytes of them
// again for text and for the host list. A network's base has its host bits cleared, and Contains
// relies on that. ScanHosts and CountScanAddresses both go through Outermost first, so overlapping
// networks add no address twice.
constexpr int ADDRESS_BITS = 32;
constexpr int MAX_BITS_DIGITS = 2;

std::uint32_t ToHost(const std::uint8_t (&b)[4]) {
    return (std::uint32_t{b[0]} << 24) | (std::uint32_t{b[1]} << 16) | (std::uint32_t{b[2]} << 8) |
           b[3];
}

IpAddress4 ToAddress(std::uint32_t v) {
    return {{static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16),
             static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)}};
}

std::uint32_t MaskOf(int bits) {
    // A shift by all 32 bits of the type is undefined, so prefix 0 gets its mask directly. Prefix
    // 24 shifts by 8 and gives 0xFFFFFF00.
    return bits == 0 ? 0 : ~std::uint32_t{0} << (ADDRESS_BITS - bits);
}

int BitsOfMask(std::uint32_t mask) {
    int bits = 0;
    while (bits < ADDRESS_BITS && (mask & (std::uint32_t{1} << (ADDRESS_BITS - 1 - bits))))
        ++bits;
    return bits;
}

bool Contains(const ScanNetwork& outer, const ScanNetwork& inner) {
    return outer.bits <= inner.bits && (inner.base & MaskOf(outer.bits)) == outer.base;
}

// The ranges where a user's own hosts may be, whatever the interfaces say.
const ScanNetwork LOCAL_RANGES[] = {
    {0x7F000000u, 8},  // loopback
    {0x0A000000u, 8},  // private
    {0xAC100000u, 12}, // private
    {0xC0A80000u, 16}, // private
    {0xA9FE0000u, 16}, // link-local
};

// CIDR networks either nest or do not meet: keeping the outermost ones leaves no overlap.
std::vector<ScanNetwork> Outermost(std::vector<ScanNetwork> networks) {
    // With equal bases the shorter prefix comes first, so an outer network precedes those inside
    // it and comparing with the last one kept is enough.
    std::sort(networks.begin(), networks.end(), [](const ScanNetwork& a, const ScanNetwork& b) {
        return a.base != b.base ? a.base < b.base : a.bits < b.bits;
    });
    std::vector<ScanNetwork> kept;
    for (const ScanNetwork& n : networks) {
        if (kept.empty() || !Contains(kept.back(), n))
            kept.push_back(n);
    }
    return kept;
}

} // namespace

bool ParseScanNetwork(const std::string& text, ScanNetwork& network, std::string& why) {
    const std::size_t slash = text.find('/');
    IpAddress4 address{};
    if (!ParseExactAddress(text.substr(0, slash), address)) {
        why = text + ": not a network of the form A.B.C.D/BITS";
        return false;
    }
    int bits = ADDRESS_BITS;
    if (slash != std::string::npos) {
        const std::string digits = text.substr(slash + 1);
        const bool plain =
            !digits.empty() && digits.size() <= MAX_BITS_DIGITS &&
            std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
        // stoi runs only on one or two digits, so it cannot throw; 33 to 99 fail by the range.
        if (!plain || std::stoi(digits) > ADDRESS_BITS) {
            why = text + ": the prefix length after / must be a number from 0 to 32";
            return false;
        }
        bits = std::stoi(digits);
    }
    network = {ToHost(address.bytes) & MaskOf(bits), bits};
    return true;
}

std::string FormatScanNetwork(const ScanNetwork& network) {
    return AddressText(ToAddress(network.base)) + "/" + std::to_string(network.bits);
}

bool IsLocalNetwork(const ScanNetwork& network, const std::vector<plat::InterfaceNetwork>& own) {
    for (const ScanNetwork& range : LOCAL_RANGES) {
        if (Contains(range, network))
            return true;
    }
    for (const plat::InterfaceNetwork& i : own) {
        const int bits = BitsOfMask(ToHost(i.mask));
        if (Contains({ToHost(i.address) & MaskOf(bits), bits}, network))
            return true;
    }
    return false;
}

std::vector<ScanNetwork> InterfaceScanNetworks(const std::vector<plat::InterfaceNetwork>& own,
                                               std::vector<std::string>& notes) {
    std::vector<ScanNetwork> networks;
    for (const plat::InterfaceNetwork& i : own) {
        const std::uint32_t address = ToHost(i.address);
        int bits = BitsOfMask(ToHost(i.mask));
        const ScanNetwork whole{address & MaskOf(bits), bits};
        if (bits < SCAN_NARROWED_BITS) {
            bits = SCAN_NARROWED_BITS;
            const ScanNetwork narrowed{address & MaskOf(bits), bits};
            notes.push_back(i.name + ": " + FormatScanNetwork(whole) + " is larger than a /" +
                            std::to_string(SCAN_NARROWED_BITS) + "; scanning " +
                            FormatScanNetwork(narrowed) + " around " +
                            AddressText(ToAddress(address)));
        }
        const ScanNetwork n{address & MaskOf(bits), bits};
        // Only identical networks are dropped here; nested ones stay until Outermost.
        if (std::none_of(networks.begin(), networks.end(), [&n](const ScanNetwork& k) {
                return k.base == n.base && k.bits == n.bits;
            }))
            networks.push_back(n);
    }
    return networks;
}

std::vector<IpAddress4> ScanHosts(const std::vector<ScanNetwork>& networks) {
    std::vector<IpAddress4> hosts;
    for (const ScanNetwork& n : Outermost(networks)) {
        const std::uint64_t first = n.base;
        const std::uint64_t last = first + n.Size() - 1;
        const bool edges = n.bits < ADDRESS_BITS - 1; // /31 and /32 have no network address
        // A /30 ending in .0 to .3 yields .1 and .2.
        for (std::uint64_t a = first + (edges ? 1 : 0); a + (edges ? 1 : 0) <= last; ++a)
            hosts.push_back(ToAddress(static_cast<std::uint32_t>(a)));
    }
    return hosts;
}

std::uint64_t CountScanAddresses(const std::vector<ScanNetwork>& networks) {
    std::uint64_t count = 0;
    for (const ScanNetwork& n : Outermost(networks))
        count += n.Size();
    return count;
}
