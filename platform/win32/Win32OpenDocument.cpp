// Opening a file on Windows: the command interpreter's start, which asks the shell for the
// file's program, so that this program need not import shell32.
#include "platform/OpenDocument.h"

#include <windows.h>

#include <vector>

namespace plat {

bool OpenDocument(const std::string& path, std::string& why) {
    // start's first quoted argument is a window title: an empty one, then the file.
    std::string command = "cmd.exe /c start \"\" \"" + path + "\"";
    std::vector<char> line(command.begin(), command.end());
    line.push_back('\0');
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                        nullptr, &startup, &process)) {
        why = "cmd.exe did not start";
        return false;
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return true;
}

} // namespace plat
