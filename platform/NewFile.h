// A file made for writing that never takes the place of one already there unless asked to:
// the check and the making are one step, so nothing appears in between.
#pragma once

#include <cstdio>
#include <string>

namespace plat {

// Opens path for writing, bytes as they are (no line-end translation): a file made new, or,
// with replace, any file there emptied. nullptr when it cannot; exists then tells whether a
// file was in the way, why says what went wrong in the system's words.
std::FILE* CreateNewFile(const std::string& path, bool replace, bool& exists, std::string& why);

} // namespace plat
