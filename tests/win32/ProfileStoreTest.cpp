// The settings store on the registry: only strings count, any length reads safely, reads
// create nothing, and the application object's read makes the keys down to the section.
#include "platform/win32/Win32.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/ProfileStore.h"
#include "platform/WinApp.h"

namespace {

constexpr const char* APP = "roxu-panel";
constexpr const char* SECTION = "Settings";
constexpr const char* ENTRY = "IPADDR";

// An organisation key of its own for each test, removed again afterwards.
class ProfileStore : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The test's name and the process id keep tests and runs at the same time out of each
        // other's keys.
        m_org = std::string("Halvorn Example Test ") + info->name() + " " +
                std::to_string(::GetCurrentProcessId());
        // Clears what an interrupted run with the same name may have left, so each test starts
        // with no value.
        DeleteTree();
    }
    void TearDown() override { DeleteTree(); }

    // Gives Software, organisation, application and section, joined by backslashes. With false it
    // stops at the application key.
    std::wstring Path(bool withSection = true) const {
        std::wstring path = L"Software\\" + win32::Wide(m_org.c_str()) + L"\\" + win32::Wide(APP);
        return withSection ? path + L"\\" + win32::Wide(SECTION) : path;
    }
    bool KeyExists(const std::wstring& path) const {
        HKEY key = nullptr;
        if (::RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
            return false;
        ::RegCloseKey(key);
        return true;
    }
    // Stores raw bytes of any type under the entry.
    void PutRaw(DWORD type, const void* data, DWORD bytes) {
        // Writes through the registry directly, because WriteProfileText takes only text. The
        // create call makes the missing levels or opens the key that is there, so a loop can
        // replace the value case after case.
        HKEY key = nullptr;
        ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, Path().c_str(), 0, nullptr, 0,
                                    KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        ASSERT_EQ(::RegSetValueExW(key, L"IPADDR", 0, type, static_cast<const BYTE*>(data), bytes),
                  ERROR_SUCCESS);
        ::RegCloseKey(key);
    }
    std::optional<std::string> Read() const {
        return plat::ReadProfileText(m_org.c_str(), APP, SECTION, ENTRY);
    }

    std::string m_org;

private:
    // RegDeleteKeyW refuses a key that still has subkeys, so the section goes first, then the
    // application, then the organisation. The results are ignored because the keys are often not
    // there.
    void DeleteTree() {
        ::RegDeleteKeyW(HKEY_CURRENT_USER, Path().c_str());
        ::RegDeleteKeyW(HKEY_CURRENT_USER, Path(false).c_str());
        ::RegDeleteKeyW(HKEY_CURRENT_USER, (L"Software\\" + win32::Wide(m_org.c_str())).c_str());
    }
};

TEST_F(ProfileStore, WrittenStringReadsBackAsRegSzWithItsNul) {
    EXPECT_FALSE(Read());
    ASSERT_TRUE(plat::WriteProfileText(m_org.c_str(), APP, SECTION, ENTRY, "10.0.1.100"));
    EXPECT_EQ(Read(), "10.0.1.100");

    HKEY key = nullptr;
    ASSERT_EQ(::RegOpenKeyExW(HKEY_CURRENT_USER, Path().c_str(), 0, KEY_READ, &key), ERROR_SUCCESS);
    DWORD type = 0, bytes = 0;
    // With no data buffer the call reports only the type and the size.
    ASSERT_EQ(::RegQueryValueExW(key, L"IPADDR", nullptr, &type, nullptr, &bytes), ERROR_SUCCESS);
    ::RegCloseKey(key);
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
    // Ten characters and the NUL make 11, at two bytes each 22 bytes.
    EXPECT_EQ(bytes, (std::string("10.0.1.100").size() + 1) * sizeof(wchar_t));
}

TEST_F(ProfileStore, ValuesOfOtherTypesReadAsNone) {
    const DWORD number = 0x7F000001;
    const wchar_t expandable[] = L"127.0.0.1";
    const wchar_t multi[] = L"127.0.0.1\0\0";
    // The binary, expandable and multi-string cases hold the address as characters, so it is their
    // type alone that must make them read as none.
    const struct {
        DWORD type;
        const void* data;
        DWORD bytes;
    } cases[] = {
        {REG_DWORD, &number, sizeof number},
        {REG_BINARY, "127.0.0.1", 9},
        {REG_EXPAND_SZ, expandable, sizeof expandable},
        {REG_MULTI_SZ, multi, sizeof multi},
    };
    for (const auto& c : cases) {
        PutRaw(c.type, c.data, c.bytes);
        EXPECT_FALSE(Read()) << "type " << c.type;
    }
}

TEST_F(ProfileStore, StringsOfAnyShapeReadSafely) {
    // With its NUL this takes 200002 bytes, so a reader with a small fixed buffer would cut it
    // short.
    const std::wstring huge(100000, L'7');
    // Seven characters in 14 bytes with no NUL: the reader has to end the text by the stored size.
    const wchar_t unterminated[] = {L'1', L'.', L'2', L'.', L'3', L'.', L'4'};
    // sizeof counts the text after the inner NUL as well, 13 characters in all, but only the part
    // before that NUL may come back.
    const wchar_t withNulInside[] = L"1.2.3.4\0junk";
    const struct {
        const void* data;
        DWORD bytes;
        std::string expected;
    } cases[] = {
        {huge.c_str(), static_cast<DWORD>((huge.size() + 1) * sizeof(wchar_t)),
         std::string(100000, '7')},
        {unterminated, sizeof unterminated, "1.2.3.4"},
        {withNulInside, sizeof withNulInside, "1.2.3.4"},
        {L"", 0, ""},
        // An odd byte count: the half character is dropped.
        {L"1.2.3.4", 7 * sizeof(wchar_t) + 1, "1.2.3.4"},
    };
    for (const auto& c : cases) {
        PutRaw(REG_SZ, c.data, c.bytes);
        // An empty optional does not equal an empty string, so the case of 0 bytes must read as a
        // present but empty value.
        EXPECT_EQ(Read(), c.expected) << c.bytes << " bytes";
    }
}

TEST_F(ProfileStore, ReadingCreatesNothingButTheApplicationsReadMakesTheKeys) {
    EXPECT_FALSE(Read());
    // With the application key missing, the section below it cannot exist either.
    EXPECT_FALSE(KeyExists(Path(false)));

    CWinApp app(APP);
    // Points the application at this test's own organisation, so Read, Path and the application
    // all use the same keys.
    app.SetRegistryKey(m_org.c_str());
    // The default comes back because there is no value yet, but the call still makes the keys down
    // to the section.
    EXPECT_EQ(app.GetProfileString(SECTION, ENTRY, "none"), "none");
    EXPECT_TRUE(KeyExists(Path()));
    EXPECT_FALSE(Read()) << "the value itself is never made by a read";

    ASSERT_TRUE(app.WriteProfileString(SECTION, ENTRY, "192.168.0.7"));
    EXPECT_EQ(app.GetProfileString(SECTION, ENTRY, "none"), "192.168.0.7");
}

} // namespace
