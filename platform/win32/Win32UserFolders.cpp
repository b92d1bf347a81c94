// The user's folders on Windows: the application data folder that roams with the user's
// profile, as %APPDATA% names it on XP and later (read wide, so that any user name holds), so
// that nothing beyond the C library is imported for it.
#include "platform/UserFolders.h"

#include <cstdlib>

namespace plat {

std::filesystem::path UserDataFolder() {
    if (const wchar_t* data = _wgetenv(L"APPDATA"); data && *data)
        return data;
    // XP's place for it, should the variable be gone.
    if (const wchar_t* profile = _wgetenv(L"USERPROFILE"); profile && *profile)
        return std::filesystem::path(profile) / L"Application Data";
    return ".";
}

} // namespace plat
