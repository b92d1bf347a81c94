// Ends the process with the link still open and bytes unread on it, from theLink and from a
// global link of the program's own: whatever is destroyed or cleaned up at exit, and in
// whichever order, the links' last Close must find a socket layer that still works.
#include "link/RobotLink.h"
#include "tests/support/LoopbackPeer.h"

#include <cstdio>
#include <string>

namespace {

CRobotLink g_otherLink;

const char* const kAddress = "127.0.20.10";
const IpAddress4 kRobot{{127, 0, 20, 10}};

} // namespace

int main() {
    testing_support::LoopbackPeer peer(kAddress, ROBOT_PORT);
    if (!peer.Listening())
        return 2;
    for (CRobotLink* link : {&theLink, &g_otherLink}) {
        if (!link->Connect(kRobot, ROBOT_PORT, nullptr) || !peer.Accept())
            return 3;
        if (!link->SendString("PLAY:ACTION:SIT"))
            return 4;
        if (!peer.Write(std::string("OK") + '\0'))
            return 5;
        peer.Close();
    }
    std::puts("exiting with both links open");
    return 0;
}
