// The user's folders on POSIX: the XDG base directories, with their defaults.
#include "platform/UserFolders.h"

#include <cstdlib>

namespace plat {

std::filesystem::path UserDataFolder() {
    // A relative XDG_DATA_HOME is to be ignored, as the base directories say.
    const char* data = std::getenv("XDG_DATA_HOME");
    if (data && *data == '/')
        return data;
    const char* home = std::getenv("HOME");
    return std::filesystem::path(home && *home ? home : ".") / ".local" / "share";
}

} // namespace plat
