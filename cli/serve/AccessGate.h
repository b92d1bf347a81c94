// Who may use roxu serve: the Host a request names, the Origin of a change, the access key
// (compared in constant time) and a limit on wrong keys from one address. Only a key that is
// present and wrong counts; the limit never refuses the right key.
// Not thread-safe; its owner calls it from one thread and tells it the time.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

// The statuses a refused request gets.
constexpr int GATE_OPEN = 0;
constexpr int GATE_NO_KEY = 401;    // no key or a wrong one
constexpr int GATE_FORBIDDEN = 403; // a foreign Host, or a change from a foreign Origin
constexpr int GATE_TOO_MANY = 429;  // too many wrong keys from this address lately

// What the gate looks at in a request.
struct GateRequest {
    std::string host;     // the Host header, "" when missing
    std::string origin;   // the Origin header, "" when missing
    std::string key;      // the key the page sent, "" when missing
    std::string remote;   // the peer's address, without its port
    bool needsKey = true; // false for the page's own files
    bool changes = false; // true when the request changes anything
};

class AccessGate {
public:
    static constexpr int WRONG_KEYS_PER_WINDOW = 20;
    static constexpr std::uint64_t WRONG_KEY_WINDOW_MS = 60000;
    static constexpr std::uint64_t BLOCK_MS = 60000;
    // Addresses remembered at most; beyond that the quietest are forgotten.
    static constexpr std::size_t TRACKED_ADDRESSES = 1024;

    // hosts: every "HOST:PORT" under which the page is reached.
    AccessGate(std::string key, std::vector<std::string> hosts);

    // GATE_OPEN, or the status to refuse the request with.
    int Check(const GateRequest& request, std::uint64_t nowMs);
    // Whether key is the access key; counts nothing.
    bool RightKey(const std::string& key) const;

private:
    struct Record {
        std::deque<std::uint64_t> wrongMs;
        std::uint64_t blockedUntilMs = 0;
    };
    void Forget(std::uint64_t nowMs);

    std::string m_key;
    std::vector<std::string> m_hosts;
    std::map<std::string, Record> m_records;
};

// True when a and b are the same text; the time taken does not depend on where they differ.
bool SameKey(const std::string& a, const std::string& b);

// A new access key: bytes of the system's random source as hex digits.
constexpr std::size_t ACCESS_KEY_BYTES = 24;
// Empty when the random source cannot be read.
std::string MakeAccessKey();
