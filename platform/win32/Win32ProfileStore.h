// What the Win32 application object needs of the settings store beyond reading and writing.
#pragma once

namespace plat {
// Creates the keys down to the section where they are missing; false when that fails.
bool CreateProfileSection(const char* organisation, const char* application, const char* section);
} // namespace plat
