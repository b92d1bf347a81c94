// Windows Sockets under the program's own names, over real loopback: what the link relies on.
#include "link/RobotLink.h"
#include "platform/Winsock.h"
#include "tests/support/LoopbackPeer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace plat;
using testing_support::LoopbackPeer;

namespace {

// 127.0.4.1 to 127.0.4.30 are these tests' robots: one address each, so they run in parallel.
std::string PeerText(int n) {
    return "127.0.4." + std::to_string(n);
}

sockaddr_in PeerAddress(int n) {
    sockaddr_in a;
    // Clears the padding in sin_zero as well as the fields set below.
    std::memset(&a, 0, sizeof a);
    a.sin_family = AF_INET;
    a.sin_port = htons(ROBOT_PORT);
    // The four bytes are stored in the order they are read, so unlike the port they need no
    // htons-style conversion.
    a.sin_addr.S_un.S_un_b = {127, 0, 4, static_cast<u_char>(n)};
    return a;
}

int Connect(SOCKET s, int n) {
    sockaddr_in a = PeerAddress(n);
    return connect(s, reinterpret_cast<const sockaddr*>(&a), sizeof a);
}

// Polls a non-blocking socket until recv says something other than "nothing yet" (bounded).
int RecvWhenReady(SOCKET s, char* buf, int len) {
    int r = SOCKET_ERROR;
    // At most 300 tries 10 ms apart, about three seconds. After that the caller gets SOCKET_ERROR
    // with WSAEWOULDBLOCK still the last error.
    for (int i = 0; i < 300; ++i) {
        r = recv(s, buf, len, 0);
        // Data, a 0 for the peer's close and any other error all end the wait.
        if (r != SOCKET_ERROR || WSAGetLastError() != WSAEWOULDBLOCK)
            break;
        Sleep(10);
    }
    return r;
}

class Win32Sockets : public ::testing::Test {
protected:
    void SetUp() override {
        WSADATA data;
        ASSERT_EQ(WSAStartup(MAKEWORD(1, 1), &data), 0);
        // Reached only when the startup succeeded. TearDown runs even after a failed SetUp, and
        // must not call WSACleanup without a matching startup.
        m_started = true;
    }
    void TearDown() override {
        // The socket is closed before the library is released. A test that closes m_client itself
        // has to set it back to INVALID_SOCKET.
        if (m_client != INVALID_SOCKET)
            closesocket(m_client);
        if (m_started)
            WSACleanup();
    }

    // A non-blocking client connected to peer, which has accepted it.
    void ConnectClient(LoopbackPeer& peer, int n) {
        ASSERT_TRUE(peer.Listening());
        m_client = socket(AF_INET, SOCK_STREAM, 0);
        ASSERT_NE(m_client, INVALID_SOCKET);
        // The connect is made while the socket still blocks, so 0 means connected. On a
        // non-blocking socket it would usually report WSAEWOULDBLOCK, so FIONBIO comes last.
        ASSERT_EQ(Connect(m_client, n), 0) << WSAGetLastError();
        ASSERT_TRUE(peer.Accept());
        u_long on = 1;
        ASSERT_EQ(ioctlsocket(m_client, FIONBIO, &on), 0) << WSAGetLastError();
    }

    bool m_started = false;
    SOCKET m_client = INVALID_SOCKET;
};

} // namespace

TEST_F(Win32Sockets, StartupGivesVersionOneOneAndCopiesTheTexts) {
    WSADATA data;
    // With every byte set to '#', a terminator found inside either text must have been written by
    // WSAStartup.
    std::memset(&data, '#', sizeof data);
    ASSERT_EQ(WSAStartup(MAKEWORD(1, 1), &data), 0);
    EXPECT_EQ(data.wVersion, MAKEWORD(1, 1));
    EXPECT_LT(std::strlen(data.szDescription), sizeof data.szDescription);
    EXPECT_GT(std::strlen(data.szDescription), 0u);
    EXPECT_LT(std::strlen(data.szSystemStatus), sizeof data.szSystemStatus);
    // Startups are counted: this one gives back the call made in this test, and the fixture's own
    // stays for TearDown.
    EXPECT_EQ(WSACleanup(), 0);
}

TEST_F(Win32Sockets, ConnectWhereNobodyListensIsRefused) {
    SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_NE(s, INVALID_SOCKET);
    // No LoopbackPeer is made on address 1 in this test.
    EXPECT_EQ(Connect(s, 1), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAECONNREFUSED);
    EXPECT_EQ(closesocket(s), 0);
}

TEST_F(Win32Sockets, EmptyNonBlockingSocketWouldBlockUntilBytesCome) {
    LoopbackPeer peer(PeerText(2).c_str(), ROBOT_PORT);
    ConnectClient(peer, 2);
    char buf[8];
    EXPECT_EQ(recv(m_client, buf, 1, 0), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);

    // The NUL is appended as a character, because a string built from the literal "7\0" would stop
    // before it.
    ASSERT_TRUE(peer.Write(std::string("7") + '\0'));
    ASSERT_EQ(RecvWhenReady(m_client, buf, 1), 1);
    EXPECT_EQ(buf[0], '7');
    // Eight bytes are asked for and one is left, so a short read counts as success. The socket is
    // then empty and would block again.
    ASSERT_EQ(RecvWhenReady(m_client, buf, sizeof buf), 1);
    EXPECT_EQ(buf[0], '\0');
    EXPECT_EQ(recv(m_client, buf, 1, 0), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);
}

TEST_F(Win32Sockets, SendCarriesTheBytesAndTheirNul) {
    LoopbackPeer peer(PeerText(3).c_str(), ROBOT_PORT);
    ConnectClient(peer, 3);
    // 17 characters and the NUL make 18 bytes, and size() counts them all, so the peer must read
    // the NUL too.
    const std::string query = std::string("PRINT:%d:RoxuType") + '\0';
    EXPECT_EQ(send(m_client, query.data(), static_cast<int>(query.size()), 0),
              static_cast<int>(query.size()));
    EXPECT_EQ(peer.Read(query.size()), query);
}

TEST_F(Win32Sockets, PeerClosingGivesZeroAfterWhatItSent) {
    LoopbackPeer peer(PeerText(4).c_str(), ROBOT_PORT);
    ConnectClient(peer, 4);
    ASSERT_TRUE(peer.Write("x"));
    // The close comes while the "x" may still be unread: the byte has to arrive first and the end
    // of the stream after it.
    peer.Close();
    char buf[4];
    EXPECT_EQ(RecvWhenReady(m_client, buf, sizeof buf), 1);
    EXPECT_EQ(buf[0], 'x');
    EXPECT_EQ(RecvWhenReady(m_client, buf, 1), 0);
    EXPECT_EQ(recv(m_client, buf, 1, 0), 0); // and it stays at the end
    EXPECT_EQ(shutdown(m_client, SD_SEND), 0);
    EXPECT_EQ(closesocket(m_client), 0);
    m_client = INVALID_SOCKET;
}

TEST_F(Win32Sockets, RequestsOutsideTheSubsetFailWithTheirCodes) {
    char b;
    EXPECT_EQ(recv(INVALID_SOCKET, &b, 1, 0), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAENOTSOCK);
    SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_NE(s, INVALID_SOCKET);
    u_long v = 1;
    // FIONBIO is the only command these tests use with success; another number must give
    // WSAEINVAL.
    EXPECT_EQ(ioctlsocket(s, FIONBIO + 1, &v), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEINVAL);
    EXPECT_EQ(closesocket(s), 0);
    // The handle is already closed, so the second close is reported as an error.
    EXPECT_EQ(closesocket(s), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAENOTSOCK);
}
