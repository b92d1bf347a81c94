// The user's data folder on Windows: the roaming application data folder as %APPDATA% names
// it, read wide so that a user name of any script holds, and XP's place under the profile
// should the variable be gone.
#include "platform/UserFolders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

TEST(UserFolders, DataFolderIsTheRoamingApplicationData) {
    const std::filesystem::path real = plat::UserDataFolder();
    EXPECT_TRUE(std::filesystem::is_directory(real)) << real.string();

    const std::wstring data = _wgetenv(L"APPDATA");
    const std::wstring profile = _wgetenv(L"USERPROFILE");
    struct Case {
        const wchar_t* data;
        const wchar_t* profile;
        const wchar_t* folder;
    };
    // A name no 8-bit code page of Windows holds whole: Greek and Cyrillic together.
    const Case cases[] = {
        {L"C:\\Users\\\u03a3\u0444\\AppData\\Roaming", L"C:\\Users\\x",
         L"C:\\Users\\\u03a3\u0444\\AppData\\Roaming"},
        {L"", L"C:\\Documents and Settings\\\u03a3\u0444",
         L"C:\\Documents and Settings\\\u03a3\u0444\\Application Data"},
        {L"", L"", L"."},
    };
    for (const Case& c : cases) {
        _wputenv_s(L"APPDATA", c.data);
        _wputenv_s(L"USERPROFILE", c.profile);
        EXPECT_EQ(plat::UserDataFolder(), std::filesystem::path(c.folder));
    }
    _wputenv_s(L"APPDATA", data.c_str());
    _wputenv_s(L"USERPROFILE", profile.c_str());
}
