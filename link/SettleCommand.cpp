// A command sent on any link the way the panel sends its own, for programs without dialogs.
#include "link/SendCommand.h"

#include "link/RobotLink.h"

void SettleAfterSend(CRobotLink& link) {
    // The robot gets its moment to answer; the reply is thrown away unread.
    plat::Sleep(COMMAND_SETTLE_MS);
    link.Drain();
}

bool SendAndSettle(CRobotLink& link, const char* text) {
    const bool sent = link.SendString(text);
    SettleAfterSend(link);
    return sent;
}
