// The link over real loopback sockets: what the POSIX mapping must give it.
#include "link/RobotLink.h"
#include "tests/support/LoopbackPeer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

using testing_support::LoopbackPeer;

namespace {

// Each test has its own robot address, so the tests can run in parallel.
IpAddress4 Robot(int n) {
    return {{127, 0, 1, static_cast<std::uint8_t>(n)}};
}
// Must name the same address as Robot(n): the peer listens on this text while the link dials those
// bytes.
std::string RobotText(int n) {
    return "127.0.1." + std::to_string(n);
}

// The peer listens before the link connects and Accept comes last, all on one thread, because the
// kernel completes a loopback connect from the listen backlog. A constructor can't return failure,
// so accepted stays false if a step fails, and the tests that use this assert it first.
struct Connected {
    explicit Connected(int n) : peer(RobotText(n).c_str(), ROBOT_PORT) {
        if (!peer.Listening())
            return;
        if (link.Connect(Robot(n), ROBOT_PORT, nullptr))
            accepted = peer.Accept();
    }
    LoopbackPeer peer;
    CRobotLink link;
    bool accepted = false;
};

} // namespace

TEST(SocketMapping, RefusedConnectGivesItsText) {
    CRobotLink link;
    char err[LINK_ERROR_BUFFER_SIZE] = "";
    EXPECT_FALSE(link.Connect(Robot(10), ROBOT_PORT, err)); // nobody listens there
    EXPECT_STREQ(err, "connect failed - ROXU not found");
    EXPECT_FALSE(link.IsOpen());
}

TEST(SocketMapping, OneSendCarriesTheCommandAndItsNul) {
    Connected c(11);
    ASSERT_TRUE(c.accepted);
    ASSERT_TRUE(c.link.SendString("PLAY:ACTION:WALK:0:10000"));
    // 24 characters and the NUL make 25 bytes; asking for 26 lets a surplus byte show up in the
    // comparison.
    std::string got = c.peer.Read(26, 300);
    EXPECT_EQ(got, std::string("PLAY:ACTION:WALK:0:10000") + '\0');
}

TEST(SocketMapping, EmptySocketWouldBlockAndIsTold) {
    Connected c(12);
    ASSERT_TRUE(c.accepted);
    char b;
    EXPECT_FALSE(c.link.ReceiveExact(&b, 1)); // polls, never blocks
    c.peer.Write(std::string("PRINT:%d:Wait") + '\0' + "3" + '\0');
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    c.link.Drain();
    EXPECT_FALSE(c.link.ReceiveExact(&b, 1));
}

TEST(SocketMapping, QueryRoundTripAndPeerClosing) {
    Connected c(13);
    ASSERT_TRUE(c.accepted);
    // Query waits for its answer, so the peer has to reply from a second thread. The join comes
    // before Close so that the two threads don't use the peer at once.
    std::thread robot([&] {
        std::string q = c.peer.Read(std::strlen("PRINT:%d:Wait") + 1);
        c.peer.Write(q + "12" + '\0');
    });
    EXPECT_EQ(c.link.Query("Wait"), 12);
    robot.join();
    c.peer.Close();
    char buf[16];
    EXPECT_FALSE(c.link.ReadString(buf, sizeof buf)); // recv gives 0: fails at once
    EXPECT_EQ(c.link.Query("Wait"), -1);
    EXPECT_TRUE(c.link.IsOpen());
}

TEST(SocketMapping, SendAfterPeerClosedFailsWithoutKillingTheProcess) {
    for (bool reset : {false, true}) {
        Connected c(reset ? 15 : 14);
        ASSERT_TRUE(c.accepted);
        reset ? c.peer.Reset() : c.peer.Close();
        bool failed = false;
        // The first send after the close can still succeed, because the kernel only buffers it;
        // the peer's reset then makes a later one fail. Hence up to 100 tries, 5 ms apart.
        for (int i = 0; i < 100 && !failed; ++i) {
            failed = !c.link.SendString("PLAY:ACTION:STOP_WALK");
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        EXPECT_TRUE(failed) << (reset ? "reset" : "closed");
        c.link.Drain();
        EXPECT_EQ(c.link.Query("Wait"), -1);
    }
}
