// New files on POSIX: fopen's "x" makes the file or fails when one is there, in one step.
#include "platform/NewFile.h"

#include <cerrno>
#include <cstring>

namespace plat {

std::FILE* CreateNewFile(const std::string& path, bool replace, bool& exists, std::string& why) {
    errno = 0;
    std::FILE* file = std::fopen(path.c_str(), replace ? "wb" : "wbx");
    exists = !file && errno == EEXIST;
    if (!file)
        why = std::strerror(errno);
    return file;
}

} // namespace plat
