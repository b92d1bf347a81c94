// The program's icons: icon 100, the robot's head, as the bytes of its .ico file.
#include "platform/DialogTemplate.h"
#include "res/ControlPanelIds.h"
#include "res/IconData.h"

bool FindIconResource(unsigned id, const unsigned char*& data, unsigned& size) {
    if (id != static_cast<unsigned>(IDI_ROBOT))
        return false;
    data = ICON_100_DATA;
    size = ICON_100_SIZE;
    return true;
}
