// How the Qt backend starts the application object; tests use it to start one themselves.
#pragma once

#include <string>
#include <vector>

#include "platform/WinApp.h"

class CWinAppImpl {
public:
    // Gives the application its name (unless it was made with one) and its command line:
    // the arguments after the program's own name, joined by single blanks.
    static void Start(CWinApp& app, const std::vector<std::string>& arguments);
};
