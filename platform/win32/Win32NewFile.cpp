// New files on Windows: the C library's fopen knows no "x", so the file is made with
// CREATE_NEW, which fails when one is there, and handed to the C library as a stream.
#include "platform/NewFile.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <cstring>

namespace plat {

std::FILE* CreateNewFile(const std::string& path, bool replace, bool& exists, std::string& why) {
    exists = false;
    if (replace) {
        errno = 0;
        std::FILE* file = std::fopen(path.c_str(), "wb");
        if (!file)
            why = std::strerror(errno);
        return file;
    }
    // Others may read it while it is written, as they may a file of fopen's.
    const HANDLE handle = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                      CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        exists = error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS;
        why = exists ? std::strerror(EEXIST) : "Windows error " + std::to_string(error);
        return nullptr;
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
    if (fd < 0) {
        CloseHandle(handle);
        why = std::strerror(EBADF);
        return nullptr;
    }
    std::FILE* file = _fdopen(fd, "wb");
    if (!file) {
        why = std::strerror(errno);
        _close(fd);
    }
    return file;
}

} // namespace plat
