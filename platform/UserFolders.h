// Where a program keeps the user's own files that are no settings: the place each system
// gives for them.
#pragma once

#include <filesystem>

namespace plat {

// The user's data folder: $XDG_DATA_HOME when it is an absolute path, else ~/.local/share, on
// POSIX; the roaming application data folder (%APPDATA%) on Windows. The caller adds a folder
// of its own beneath it, and makes it when it writes.
std::filesystem::path UserDataFolder();

} // namespace plat
