// Waiting on many sockets over real loopback: select's sets mean what Winsock says they mean,
// on each platform's sockets.
#include "link/RobotLink.h"
#include "platform/Winsock.h"
#include "tests/support/LoopbackPeer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using testing_support::LoopbackPeer;

namespace {

// 127.0.41.1 has nobody listening; 127.0.41.2 is the peer.
plat::SOCKET StartConnect(int last) {
    const plat::SOCKET s = plat::socket(plat::AF_INET, plat::SOCK_STREAM, 0);
    plat::u_long nonBlocking = 1;
    EXPECT_EQ(plat::ioctlsocket(s, plat::FIONBIO, &nonBlocking), 0);
    plat::sockaddr_in a;
    std::memset(&a, 0, sizeof a);
    a.sin_family = plat::AF_INET;
    a.sin_port = plat::htons(ROBOT_PORT);
    a.sin_addr.S_un.S_un_b = {127, 0, 41, static_cast<plat::u_char>(last)};
    const int r = plat::connect(s, reinterpret_cast<const plat::sockaddr*>(&a), sizeof a);
    EXPECT_TRUE(r == 0 || plat::WSAGetLastError() == plat::WSAEWOULDBLOCK ||
                plat::WSAGetLastError() == plat::WSAECONNREFUSED);
    return s;
}

bool In(const plat::fd_set& set, plat::SOCKET s) {
    for (unsigned i = 0; i < set.fd_count; ++i)
        if (set.fd_array[i] == s)
            return true;
    return false;
}

// Waits (bounded) until select reports something of the sockets in the sets given.
int WaitFor(plat::fd_set* r, plat::fd_set* w, plat::fd_set* e) {
    const plat::fd_set r0 = r ? *r : plat::fd_set{}, w0 = w ? *w : plat::fd_set{},
                       e0 = e ? *e : plat::fd_set{};
    for (int i = 0; i < 100; ++i) {
        if (r)
            *r = r0;
        if (w)
            *w = w0;
        if (e)
            *e = e0;
        const plat::timeval slice{0, 50 * 1000};
        const int n = plat::select(0, r, w, e, &slice);
        if (n != 0)
            return n;
    }
    return 0;
}

} // namespace

TEST(SocketSelect, ConnectsEndInTheWriteOrTheExceptionSetAndDataInTheReadSet) {
    plat::WSADATA data;
    ASSERT_EQ(plat::WSAStartup(plat::MAKEWORD(1, 1), &data), 0);
    LoopbackPeer peer("127.0.41.2", ROBOT_PORT);
    ASSERT_TRUE(peer.Listening());
    const plat::SOCKET refused = StartConnect(1);
    const plat::SOCKET accepted = StartConnect(2);

    // Both outcomes arrive; each socket only in its own set.
    bool refusedSeen = false, acceptedSeen = false;
    for (int round = 0; round < 10 && !(refusedSeen && acceptedSeen); ++round) {
        plat::fd_set w{}, e{};
        for (plat::SOCKET s : {refused, accepted}) {
            if ((s == refused && refusedSeen) || (s == accepted && acceptedSeen))
                continue;
            w.fd_array[w.fd_count++] = s;
            e.fd_array[e.fd_count++] = s;
        }
        ASSERT_GT(WaitFor(nullptr, &w, &e), 0);
        EXPECT_FALSE(In(w, refused));
        EXPECT_FALSE(In(e, accepted));
        refusedSeen |= In(e, refused);
        acceptedSeen |= In(w, accepted);
    }
    EXPECT_TRUE(refusedSeen);
    EXPECT_TRUE(acceptedSeen);
    ASSERT_TRUE(peer.Accept());

    // Nothing to read yet: the wait runs out and empties the set.
    plat::fd_set r{};
    r.fd_array[r.fd_count++] = accepted;
    const plat::timeval none{0, 0};
    EXPECT_EQ(plat::select(0, &r, nullptr, nullptr, &none), 0);
    EXPECT_EQ(r.fd_count, 0u);

    ASSERT_TRUE(peer.Write(std::string("7") + '\0'));
    r.fd_count = 0;
    r.fd_array[r.fd_count++] = accepted;
    ASSERT_EQ(WaitFor(&r, nullptr, nullptr), 1);
    EXPECT_TRUE(In(r, accepted));
    char bytes[4] = {};
    EXPECT_EQ(plat::recv(accepted, bytes, sizeof bytes, 0), 2);

    // The peer's end of the connection makes the socket readable too (recv then gives 0).
    peer.Close();
    r.fd_count = 0;
    r.fd_array[r.fd_count++] = accepted;
    ASSERT_EQ(WaitFor(&r, nullptr, nullptr), 1);
    EXPECT_EQ(plat::recv(accepted, bytes, sizeof bytes, 0), 0);

    // An empty wait is an error, as on Winsock.
    plat::fd_set empty{};
    EXPECT_EQ(plat::select(0, &empty, nullptr, nullptr, &none), plat::SOCKET_ERROR);

    plat::closesocket(refused);
    plat::closesocket(accepted);
    plat::WSACleanup();
}
