// The POSIX socket layer's blocking connect towards a robot that does not answer at once:
// bounded as on Windows, and not broken by a signal that comes while it waits.
#include "link/RobotLink.h"
#include "platform/Winsock.h"
#include "platform/posix/PosixSocketApi.h"
#include "tests/support/FullListener.h"
#include "tests/support/LoopbackPeer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <pthread.h>
#include <sys/time.h>
#include <thread>
#include <vector>

using testing_support::FullListener;

namespace {

// The connect bound for one test, put back after it.
class ConnectBound {
public:
    explicit ConnectBound(unsigned ms) : m_previous(plat::posix::SetConnectTimeoutMs(ms)) {}
    ~ConnectBound() { plat::posix::SetConnectTimeoutMs(m_previous); }
    unsigned Previous() const { return m_previous; }

private:
    unsigned m_previous;
};

std::atomic<int> g_alarms{0};
unsigned g_handlerMs = 0;
void OnAlarm(int) {
    ++g_alarms;
    timespec t{static_cast<time_t>(g_handlerMs / 1000),
               static_cast<long>(g_handlerMs % 1000) * 1000000L};
    while (nanosleep(&t, &t) != 0) {
    }
}

// SIGALRM after firstMs, then every everyMs (0: once), for as long as it lives, each one
// handled for handlerMs; the handler is installed without SA_RESTART, so that each signal
// interrupts whatever system call this thread is blocked in.
class Alarms {
public:
    Alarms(unsigned firstMs, unsigned everyMs, unsigned handlerMs) {
        g_alarms = 0;
        g_handlerMs = handlerMs;
        struct sigaction sa {};
        sa.sa_handler = OnAlarm;
        sigemptyset(&sa.sa_mask);
        sigaction(SIGALRM, &sa, &m_previous);
        itimerval timer{{0, static_cast<suseconds_t>(everyMs * 1000)},
                        {0, static_cast<suseconds_t>(firstMs * 1000)}};
        setitimer(ITIMER_REAL, &timer, nullptr);
    }
    ~Alarms() {
        itimerval off{};
        setitimer(ITIMER_REAL, &off, nullptr);
        sigaction(SIGALRM, &m_previous, nullptr);
    }

private:
    struct sigaction m_previous {};
};

int ConnectTo(const IpAddress4& a) {
    plat::SOCKET s = plat::socket(plat::AF_INET, plat::SOCK_STREAM, 0);
    plat::sockaddr_in peer{};
    peer.sin_family = plat::AF_INET;
    peer.sin_port = plat::htons(ROBOT_PORT);
    std::memcpy(&peer.sin_addr, a.bytes, 4);
    int r = plat::connect(s, reinterpret_cast<const plat::sockaddr*>(&peer), sizeof peer);
    int error = r == 0 ? 0 : plat::WSAGetLastError();
    plat::closesocket(s);
    return error;
}

} // namespace

TEST(PosixConnect, NobodyAnsweringEndsAtTheBoundWithTheUsualFailure) {
    FullListener robot("127.0.20.1", ROBOT_PORT);
    ASSERT_TRUE(robot.Full());
    ConnectBound bound(300);
    EXPECT_EQ(bound.Previous(), 21000u);
    EXPECT_EQ(ConnectTo(robot.Address()), plat::WSAETIMEDOUT);

    CRobotLink link;
    char err[LINK_ERROR_BUFFER_SIZE] = "";
    EXPECT_FALSE(link.Open(robot.Address(), err));
    EXPECT_STREQ(err, LINK_ERR_CONNECT);
    EXPECT_FALSE(link.IsOpen());
}

// The signal's handler runs while the dropped request goes out again (after a second) and,
// since there is room by then, is answered: the connect has succeeded by the time the
// interrupted call returns, and that is its result.
TEST(PosixConnect, SignalDuringTheWaitLeavesTheConnectItsOwnResult) {
    FullListener robot("127.0.20.2", ROBOT_PORT);
    ASSERT_TRUE(robot.Full());
    ConnectBound bound(10000);

    // The helper thread must not take the signal meant for the connecting one.
    sigset_t alarm, old;
    sigemptyset(&alarm);
    sigaddset(&alarm, SIGALRM);
    pthread_sigmask(SIG_BLOCK, &alarm, &old);
    std::thread room([&robot] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        robot.MakeRoom();
    });
    pthread_sigmask(SIG_SETMASK, &old, nullptr);

    int error;
    {
        Alarms once(200, 0, 2000);
        error = ConnectTo(robot.Address());
    }
    room.join();
    EXPECT_EQ(error, 0);
    EXPECT_EQ(g_alarms, 1);
}

// Signals that keep coming neither end the wait early nor stretch it.
TEST(PosixConnect, SignalsDuringTheWaitDoNotMoveTheBound) {
    FullListener robot("127.0.20.3", ROBOT_PORT);
    ASSERT_TRUE(robot.Full());
    ConnectBound bound(400);
    int error;
    {
        Alarms rain(20, 20, 0);
        error = ConnectTo(robot.Address());
    }
    EXPECT_EQ(error, plat::WSAETIMEDOUT);
    EXPECT_GT(g_alarms, 3);
}

// A link given its own connect bound waits no longer than that, whatever the system's bound,
// and tells a request turned down from one that went unanswered.
TEST(PosixConnect, ALinksOwnBoundEndsTheRequestAndTheReasonSaysHowItWent) {
    FullListener unanswered("127.0.20.4", ROBOT_PORT);
    ASSERT_TRUE(unanswered.Full());
    testing_support::LoopbackPeer listening("127.0.20.5", ROBOT_PORT);
    ASSERT_TRUE(listening.Listening());
    ConnectBound systems(120000); // far beyond the test's own time limit
    const struct {
        IpAddress4 address;
        OpenFailure failure; // None: the connection is made
    } cases[] = {
        {unanswered.Address(), OpenFailure::NoConnection},
        {{{127, 0, 20, 6}}, OpenFailure::Refused},
        {{{127, 0, 20, 5}}, OpenFailure::None},
    };
    for (const auto& c : cases) {
        CRobotLink link;
        link.SetConnectTimeoutMs(300);
        if (c.failure == OpenFailure::None) {
            EXPECT_TRUE(link.Connect(c.address, ROBOT_PORT, nullptr));
            EXPECT_TRUE(link.IsOpen());
            EXPECT_TRUE(listening.Accept());
            EXPECT_TRUE(link.SendString("x"));
            EXPECT_EQ(listening.Read(2), std::string("x", 2));
            continue;
        }
        OpenReport report;
        std::vector<int> steps;
        EXPECT_FALSE(link.Open(c.address, report,
                               [&steps](const OpenStep& step) { steps.push_back(step.attempt); }));
        EXPECT_EQ(report.failure, c.failure);
        EXPECT_FALSE(link.IsOpen());
        EXPECT_EQ(steps, std::vector<int>{0}); // connecting, and no question after
    }
}
