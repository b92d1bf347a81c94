// One run of roxu-panel.exe for one test: its own name (so its own settings key), its own
// scratch folder, and the steps every test takes to reach a window of the program.
#pragma once

#include "res/ControlPanelIds.h"
#include "res/Resource.h"
#include "tests/win32e2e/Registry.h"
#include "tests/win32e2e/SimProcess.h"
#include "tests/win32e2e/Win32Driver.h"

#include <array>
#include <optional>
#include <string>

namespace e2e {

// The program's own texts, as the user sees them.
constexpr const char* ADDRESS_CAPTION = "Enter ROXU's IP Address";
constexpr const char* PANEL_CAPTION = "ROXU VMB-7 Action Player";
constexpr const char* NOTICE_TEXT = "Searching for ROXU...";
constexpr const char* FIELD_MESSAGE = "Please enter an integer between 0 and 255.";
constexpr const char* CONNECT_FAILED_MESSAGE =
    "Failed to connect to ROXU (klemo)\nProbably not an KLEMO/VXM stick";
constexpr const char* SEND_FAILED_MESSAGE =
    "Failed to send command to ROXU\nROXU may be disconnected";
constexpr const char* FRENCH_MESSAGE = "French test mode!";

// The address dialog's byte boxes, first byte leftmost, and the panel's status fields.
constexpr std::array<int, 4> BYTE_BOXES = {IDC_ADDRESS_BYTE1, IDC_ADDRESS_BYTE2, IDC_ADDRESS_BYTE3,
                                           IDC_ADDRESS_BYTE4};
constexpr std::array<int, 5> STATUS_FIELDS = {IDC_STATUS_LINE, IDC_PINK_BALL, IDC_BONE,
                                              IDC_DISTANCE, IDC_CLIFF_DISTANCE};

// The name of the running test, usable as a file and key name.
std::string TestName();

class PanelRun {
public:
    // The program copied as "rp-<test name><suffix>.exe", its settings key cleared.
    explicit PanelRun(const std::string& suffix = "");

    WorkDir work;
    RememberedAddress settings;
    PanelProcess program;

    // Starts the program and waits for its address dialog (null if it did not come).
    HWND StartToAddressDialog(const std::string& arguments = "");
    // Fills the four boxes and presses Connect.
    void Connect(HWND dialog, const std::array<std::string, 4>& boxes);
    // The four boxes' texts.
    std::array<std::string, 4> Boxes(HWND dialog) const;
    // Starts the program, connects to address (a.b.c.d) and waits for the panel.
    HWND OpenPanel(const std::string& address);
    // Waits for a message box of the program (captioned with its name).
    HWND WaitMessageBox(DWORD limitMs = WAIT_MS) const;
    // The searching notice, or null: a window without a caption bar that shows its text.
    HWND FindNotice() const;
    // Escape ends the address dialog and the program, and the remembered value is still
    // before (the keys down to "Settings" exist, as after any run). The key goes to the dialog
    // itself, so that it arrives whichever control has the focus.
    void ExpectEscapeEndsQuietly(HWND dialog, const std::optional<std::string>& before);
    // Presses Quit and waits for the program to end; its exit code or -1.
    long Quit(HWND panel);
};

// A run whose panel is open against a robot of its own on address.
struct OpenedPanel {
    explicit OpenedPanel(const std::string& address, const std::vector<std::string>& switches = {});
    bool Ready() const { return robot.Listening() && panel; }

    PanelRun run;
    SimProcess robot;
    HWND panel = nullptr;
};

// The panel's browser half, read through the controls' own messages.
int Selected(HWND panel);        // the start posture, -1 for none
int ListCount(HWND panel);       // items in the action list
int ListCurrent(HWND panel);     // the current item, -1 for none
int RowOf(HWND panel, int item); // the catalogue row an item carries
// The number of catalogue rows that start in posture p: what the list must hold for it.
int RowsFrom(int posture);

// The commands the robot has heard, PRINT queries left out.
using Commands = std::vector<std::string>;
// Waits for the n-th command (counted from 1) to arrive; its text or "" if it did not come.
std::string WaitSent(const SimProcess& robot, size_t n);
// The program has handled every input posted before: a click on Run has reached the robot.
bool Settled(const SimProcess& robot, HWND panel);

// "a.b.c.d" split into the four box texts.
std::array<std::string, 4> BoxesOf(const std::string& address);

} // namespace e2e
