// The one way a command reaches the robot: send, report a failure, pause, drop the reply.
#pragma once

// How long the robot gets to answer a command before its reply is thrown away.
constexpr unsigned COMMAND_SETTLE_MS = 100;

#include <span>
#include <vector>

class CRobotLink;

void SendCommand(const char* text);

// The pause after a command, then the drain of whatever the robot sent meanwhile.
void SettleAfterSend(CRobotLink& link);

// The same send, pause and drain on link, with no message box: false when the send failed.
bool SendAndSettle(CRobotLink& link, const char* text);

// The same for several robots together: the text goes to each link in one send, one link right
// after the other, then comes one pause for all and the drain of each. Element i is false when
// the send on links[i] failed.
std::vector<bool> SendAndSettleAll(std::span<CRobotLink* const> links, const char* text);
