// Reading a bounded text file, with the system's reason when it cannot be read.
#include "robots/TextFile.h"

#include <cerrno>
#include <cstring>
#include <fstream>

bool ReadTextFile(const std::string& path, std::size_t maxBytes, std::string& text,
                  std::string& error) {
    errno = 0;
    std::ifstream in(path, std::ios::binary);
    std::string read(maxBytes + 1, '\0');
    if (in)
        in.read(read.data(), static_cast<std::streamsize>(read.size()));
    if (!in && !in.eof()) {
        error = path + ": cannot be read";
        if (errno != 0)
            error += std::string(": ") + std::strerror(errno);
        return false;
    }
    read.resize(static_cast<std::size_t>(in.gcount()));
    text = std::move(read);
    return true;
}
