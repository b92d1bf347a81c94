// The checks in front of roxu serve's every request, and its key.
#include "cli/serve/AccessGate.h"

#include "platform/SystemRandom.h"

#include <algorithm>

namespace {

constexpr const char* PAGE_SCHEME = "http://";
constexpr const char* HEX_DIGITS = "0123456789abcdef";

} // namespace

bool SameKey(const std::string& a, const std::string& b) {
    const std::size_t length = std::max(a.size(), b.size());
    volatile unsigned char difference = a.size() == b.size() ? 0 : 1;
    for (std::size_t i = 0; i < length; ++i) {
        const unsigned char x = i < a.size() ? static_cast<unsigned char>(a[i]) : 0;
        const unsigned char y = i < b.size() ? static_cast<unsigned char>(b[i]) : 0;
        difference = difference | (x ^ y);
    }
    return difference == 0;
}

std::string MakeAccessKey() {
    unsigned char bytes[ACCESS_KEY_BYTES];
    if (!plat::SystemRandom(bytes, sizeof bytes))
        return "";
    std::string key;
    for (unsigned char b : bytes) {
        key += HEX_DIGITS[b >> 4];
        key += HEX_DIGITS[b & 15];
    }
    return key;
}

AccessGate::AccessGate(std::string key, std::vector<std::string> hosts)
    : m_key(std::move(key)), m_hosts(std::move(hosts)) {}

void AccessGate::Forget(std::uint64_t nowMs) {
    for (auto r = m_records.begin(); r != m_records.end();) {
        auto& wrong = r->second.wrongMs;
        while (!wrong.empty() && wrong.front() + WRONG_KEY_WINDOW_MS <= nowMs)
            wrong.pop_front();
        if (wrong.empty() && r->second.blockedUntilMs <= nowMs)
            r = m_records.erase(r);
        else
            ++r;
    }
    // Still too many: an address that is not blocked and sent fewer wrong keys goes first.
    auto weight = [nowMs](const Record& r) {
        return std::make_pair(r.blockedUntilMs > nowMs, r.wrongMs.size());
    };
    while (m_records.size() >= TRACKED_ADDRESSES) {
        auto quietest = std::min_element(m_records.begin(), m_records.end(),
                                         [&weight](const auto& a, const auto& b) {
                                             return weight(a.second) < weight(b.second);
                                         });
        m_records.erase(quietest);
    }
}

bool AccessGate::RightKey(const std::string& key) const {
    return !key.empty() && !m_key.empty() && SameKey(key, m_key);
}

int AccessGate::Check(const GateRequest& request, std::uint64_t nowMs) {
    if (std::find(m_hosts.begin(), m_hosts.end(), request.host) == m_hosts.end())
        return GATE_FORBIDDEN;
    if (!request.needsKey)
        return GATE_OPEN;
    // A request without a key guesses nothing (a foreign page cannot even send the key's
    // header), so it is refused without counting: otherwise anyone could lock the user out.
    if (request.key.empty() || m_key.empty())
        return GATE_NO_KEY;
    const bool right = SameKey(request.key, m_key);
    const auto found = m_records.find(request.remote);
    // The limit only slows guessing; the right key is never refused by it, whoever else
    // shares the address.
    if (!right && found != m_records.end() && found->second.blockedUntilMs > nowMs)
        return GATE_TOO_MANY;
    if (!right) {
        if (found == m_records.end())
            Forget(nowMs);
        Record& record = m_records[request.remote];
        auto& wrong = record.wrongMs;
        while (!wrong.empty() && wrong.front() + WRONG_KEY_WINDOW_MS <= nowMs)
            wrong.pop_front();
        if (wrong.size() >= static_cast<std::size_t>(WRONG_KEYS_PER_WINDOW)) {
            record.blockedUntilMs = nowMs + BLOCK_MS;
            wrong.clear();
            return GATE_TOO_MANY;
        }
        wrong.push_back(nowMs);
        return GATE_NO_KEY;
    }
    if (request.changes && request.origin != PAGE_SCHEME + request.host)
        return GATE_FORBIDDEN;
    return GATE_OPEN;
}
