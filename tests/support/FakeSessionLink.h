// A session link on a virtual clock for the tests: a command takes the sender's 100 ms, a
// question 10 ms (answered from a table), opening the link again the model check's 2.5 s; the test
// ends the connection and brings it back.
#pragma once

#include "robots/SessionLink.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

struct FakeSessionLink : SessionLink {
    struct Sent {
        std::uint64_t atMs;
        std::string text;
    };
    bool Send(const char* text) override {
        const std::uint64_t at = now;
        now += 100;
        if (!up)
            return false;
        sent.push_back({at, text});
        return true;
    }
    int Query(const char* variable, bool& gone) override {
        now += 10;
        ++queries;
        gone = !up;
        if (!up)
            return -1;
        const auto found = values.find(variable);
        return found == values.end() ? 1 : found->second;
    }
    bool Reopen() override {
        reopenedAt.push_back(now);
        now += 2500;
        if (refusals > 0) {
            --refusals;
            return false;
        }
        up = true;
        return true;
    }
    void Close() override { closed = true; }

    std::vector<std::string> Texts() const {
        std::vector<std::string> texts;
        for (const Sent& s : sent)
            texts.push_back(s.text);
        return texts;
    }
    std::function<std::uint64_t()> Clock() {
        return [this] { return now; };
    }

    std::uint64_t now = 0;
    bool up = true;
    std::map<std::string, int> values; // the robot's answers; 1 for a variable not listed
    int refusals = 0; // attempts to open the link again that fail before the robot is back
    int queries = 0;
    bool closed = false;
    std::vector<Sent> sent;
    std::vector<std::uint64_t> reopenedAt;
};
