// How the Win32 backend starts the application object; tests use it to start one themselves.
#pragma once

#include <string>

#include "platform/WinApp.h"

class CWinAppImpl {
public:
    // Gives the application its name (unless it was made with one): the base name of the
    // executable file; and its command line: what follows the program's own name and the
    // blanks after it.
    static void Start(CWinApp& app, const std::string& commandLine);
    // The command line of the process, without the program's own name.
    static std::string ProcessArguments();
};
