// Sends a command on theLink; a failed send is reported with message 9.
#include "link/SendCommand.h"

#include "link/RobotLink.h"
#include "platform/MessageBox.h"
#include "res/Resource.h"

void SendCommand(const char* text) {
    if (!theLink.SendString(text))
        AfxMessageBox(IDS_SEND_FAILED, MB_OK);
    // Whatever became of the send: the reply is never read.
    SettleAfterSend(theLink);
}
