// A file handed to the desktop, which opens it with the user's program for its kind (an
// .html file in the browser), without waiting for that program.
#pragma once

#include <string>

namespace plat {

// False, with what did not start in why, when the desktop's opener could not be started.
bool OpenDocument(const std::string& path, std::string& why);

} // namespace plat
