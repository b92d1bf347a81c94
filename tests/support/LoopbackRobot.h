// A robot on its own thread at a loopback address: answers the model check with a set model.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class LoopbackRobot {
public:
    // Listens on address, port 21002, and answers every PRINT query with model. onHangUp
    // runs on the robot's thread when the program closes the connection.
    LoopbackRobot(const char* address, int model, std::function<void()> onHangUp = {});
    ~LoopbackRobot();
    LoopbackRobot(const LoopbackRobot&) = delete;
    LoopbackRobot& operator=(const LoopbackRobot&) = delete;

    bool Listening() const { return m_listener >= 0; }
    std::vector<std::string> Commands() const;
    bool HungUp() const { return m_hungUp; }

private:
    void Serve();

    int m_listener = -1;
    int m_model;
    std::function<void()> m_onHangUp;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_hungUp{false};
    mutable std::mutex m_mutex;
    std::vector<std::string> m_commands;
    std::thread m_thread;
};
