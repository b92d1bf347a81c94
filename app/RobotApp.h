// The application object: the whole run, from the remembered address to the end of the link.
#pragma once

#include "link/IpAddress4.h"
#include "platform/WinApp.h"

// Where the remembered address is kept.
constexpr const char* SETTINGS_REGISTRY_KEY = "Halvorn Example";
constexpr const char* SETTINGS_SECTION = "Settings";
constexpr const char* SETTINGS_ADDRESS_ENTRY = "IPADDR";
constexpr const char* SETTINGS_NO_ADDRESS = "";

// Offered when nothing usable is remembered.
constexpr IpAddress4 DEFAULT_ADDRESS = {{10, 0, 1, 100}};

// The switch, found anywhere in the command line, and what it says first.
constexpr const char* FRENCH_SWITCH = "-french";
constexpr const char* FRENCH_MESSAGE = "French test mode!";

class CRobotApp : public CWinApp {
public:
    // Asks for the address, connects, remembers the address and closes the link again.
    // Always false: every window runs its own loop, so the toolkit has nothing more to run.
    bool InitInstance() override;
};
