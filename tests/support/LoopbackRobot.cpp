// The loopback robot: one connection, NUL-ended commands, an echo and a value for each query.
#include "tests/support/LoopbackRobot.h"

// Before the system's socket headers, whose macros would rename the link's constants.
#include "link/RobotLink.h"
#include "tests/support/LoopbackPeer.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
// Serves a single client on a background thread: Serve waits for the connection, gathers bytes up
// to each NUL, records the command and answers queries. The test's thread reads the record through
// Commands(), so both sides take m_mutex. The destructor sets m_stop and joins the thread before
// it closes the listener that Serve polls.
constexpr int POLL_MS = 20;
constexpr int LISTEN_BACKLOG = 4;
constexpr const char* QUERY_PREFIX = "PRINT:";
} // namespace

LoopbackRobot::LoopbackRobot(const char* address, int model, std::function<void()> onHangUp)
    : m_model(model), m_onHangUp(std::move(onHangUp)) {
    m_listener = testing_support::ListenOn(address, ROBOT_PORT, LISTEN_BACKLOG);
    if (m_listener < 0)
        return;
    m_thread = std::thread([this] { Serve(); });
}

LoopbackRobot::~LoopbackRobot() {
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    if (m_listener >= 0)
        ::close(m_listener);
}

std::vector<std::string> LoopbackRobot::Commands() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_commands;
}

void LoopbackRobot::Serve() {
    int conn = -1;
    while (!m_stop && conn < 0) {
        pollfd p{m_listener, POLLIN, 0};
        // The short timeout brings the loop back to m_stop, so the destructor's join ends even if
        // no client comes.
        if (::poll(&p, 1, POLL_MS) == 1)
            conn = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
    }
    std::string command;
    while (!m_stop && conn >= 0) {
        pollfd p{conn, POLLIN, 0};
        if (::poll(&p, 1, POLL_MS) != 1)
            continue;
        char byte;
        if (::recv(conn, &byte, 1, 0) != 1) {
            if (m_onHangUp)
                m_onHangUp();
            // Set after the callback, so whoever sees HungUp() true knows that the callback has
            // returned.
            m_hungUp = true;
            break;
        }
        if (byte != '\0') {
            command += byte;
            continue;
        }
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_commands.push_back(command);
        }
        if (command.rfind(QUERY_PREFIX, 0) == 0) {
            // With model 7, "PRINT:x" is answered by "PRINT:x", a NUL, "7" and a NUL. The NULs are
            // added as characters because a "\0" literal would append nothing.
            const std::string reply = command + '\0' + std::to_string(m_model) + '\0';
            ::send(conn, reply.data(), reply.size(), MSG_NOSIGNAL);
        }
        command.clear();
    }
    if (conn >= 0)
        ::close(conn);
}
