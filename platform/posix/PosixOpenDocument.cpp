// Opening a file on a POSIX desktop: xdg-open, in the background.
#include "platform/OpenDocument.h"

#include <cstdlib>

namespace plat {

bool OpenDocument(const std::string& path, std::string& why) {
    constexpr const char* OPENER = "xdg-open";
    const std::string command = std::string(OPENER) + " '" + path + "' >/dev/null 2>&1 &";
    if (std::system(command.c_str()) == 0)
        return true;
    why = std::string(OPENER) + " did not start";
    return false;
}

} // namespace plat
