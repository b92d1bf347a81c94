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

std::vector<bool> SendAndSettleAll(std::span<CRobotLink* const> links, const char* text) {
    std::vector<bool> sent;
    sent.reserve(links.size());
    for (CRobotLink* link : links)
        sent.push_back(link->SendString(text));
    // One moment to answer for all of them, since they were all sent at once.
    plat::Sleep(COMMAND_SETTLE_MS);
    for (CRobotLink* link : links)
        link->Drain();
    return sent;
}
