// Interrupts on Windows: Ctrl-C and Ctrl-Break of the console raise the flag once.
#include "platform/Interrupt.h"

#include <windows.h>

#include <cerrno>

namespace {

volatile LONG g_interrupted = 0;

BOOL WINAPI OnConsoleControl(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT)
        return FALSE;
    // A second interrupt is left to the system, which ends the process.
    if (InterlockedExchange(&g_interrupted, 1) != 0)
        return FALSE;
    return TRUE;
}

} // namespace

namespace plat {

void CatchInterrupt() {
    // A program started by one that ignores Ctrl-C inherits that; this one wants the key.
    SetConsoleCtrlHandler(nullptr, FALSE);
    SetConsoleCtrlHandler(OnConsoleControl, TRUE);
}

bool InterruptRequested() {
    return g_interrupted != 0;
}

// Windows has no broken-pipe signal: the write itself fails.
void IgnoreBrokenPipe() {}

// The C runtime's errno for this differs between runtimes (wine's gives EINVAL); the system's
// own error says it plainly: the pipe is being closed (Windows) or no longer connected (wine).
bool WriteFoundNoReader() {
    const DWORD error = GetLastError();
    return error == ERROR_NO_DATA || error == ERROR_PIPE_NOT_CONNECTED ||
           error == ERROR_BROKEN_PIPE || errno == EPIPE;
}

// A console's handle answers GetConsoleMode; a file or a pipe does not.
bool ErrorOutputIsTerminal() {
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

bool InputAndOutputAreTerminal() {
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) != 0 &&
           GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
}

} // namespace plat
