// A broker's client on a virtual clock for the tests: what was published, in order; messages
// the test hands in; the connection the test takes away and gives back. Waiting moves the
// clock it shares with the session's fake link.
#pragma once

#include "platform/Mqtt.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct FakeMqttClient : plat::MqttClient {
    explicit FakeMqttClient(std::uint64_t& clock) : now(clock) {}

    bool WaitConnected(unsigned, std::string& why) override {
        why = up ? "" : "refused";
        return up;
    }
    bool Connected() const override { return up; }
    std::uint64_t Connections() const override { return connections; }
    std::string LastError() const override { return up ? "" : "gone"; }
    bool Publish(const std::string& topic, const std::string& payload, bool retain) override {
        if (!up)
            return false;
        published.push_back({topic, payload, retain});
        retained[topic] = payload;
        return true;
    }
    std::vector<plat::MqttMessage> Take(unsigned ms) override {
        if (inbox.empty() || !up) {
            now += ms;
            return {};
        }
        std::vector<plat::MqttMessage> taken;
        taken.swap(inbox);
        return taken;
    }
    void Close() override { closed = true; }

    // The broker lost, and a new connection made.
    void Lose() { up = false; }
    void Reconnect() {
        up = true;
        ++connections;
    }
    void Arrive(const std::string& topic, const std::string& payload) {
        inbox.push_back({topic, payload});
    }
    // The payloads published on topic, in order.
    std::vector<std::string> On(const std::string& topic) const {
        std::vector<std::string> payloads;
        for (const Out& o : published) {
            if (o.topic == topic)
                payloads.push_back(o.payload);
        }
        return payloads;
    }

    struct Out {
        std::string topic, payload;
        bool retain;
    };
    std::uint64_t& now;
    bool up = true;
    bool closed = false;
    std::uint64_t connections = 1;
    std::vector<plat::MqttMessage> inbox;
    std::vector<Out> published;
    std::map<std::string, std::string> retained;
};
