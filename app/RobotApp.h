// The application object: the whole run, from the remembered address to the end of the link.
#pragma once

#include "link/AddressText.h" // where the address is remembered, and the default
#include "link/IpAddress4.h"
#include "platform/WinApp.h"

// The switch, found anywhere in the command line, and what it says first.
constexpr const char* FRENCH_SWITCH = "-french";
constexpr const char* FRENCH_MESSAGE = "French test mode!";

class CRobotApp : public CWinApp {
public:
    // Asks for the address, connects, remembers the address and closes the link again.
    // Always false: every window runs its own loop, so the toolkit has nothing more to run.
    bool InitInstance() override;
};
