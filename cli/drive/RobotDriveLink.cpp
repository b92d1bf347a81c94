// roxu drive's link to one robot. A connection the robot has ended shows in the drain that
// follows: a reset or a close reads at once as the end, a quiet robot as nothing waiting.
#include "cli/drive/RobotDriveLink.h"

#include "link/RobotLink.h"
#include "link/RobotVocabulary.h"
#include "link/SendCommand.h"

bool RobotDriveLink::Send(const char* text) {
    return SendAndSettle(m_link, text) && m_link.Drain();
}

int RobotDriveLink::Query(const char* variable, bool& gone) {
    const int value = m_link.Query(variable);
    gone = value == NO_ANSWER && !m_link.Drain();
    return value;
}

bool RobotDriveLink::Reopen() {
    m_link.Close();
    return m_link.Open(m_address);
}

void RobotDriveLink::Close() {
    m_link.Close();
}
