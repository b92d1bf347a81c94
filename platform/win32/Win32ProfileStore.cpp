// The per-user settings store on Windows: strings under HKEY_CURRENT_USER\Software.
#include "platform/win32/Win32.h"

#include <vector>

#include "platform/ProfileSection.h"
#include "platform/ProfileStore.h"

namespace {

// Reads and writes string settings in the current user's registry, one key per organisation,
// application and section. KeyPath builds the path below the root, a Key object holds the opened
// handle until the function returns, and win32::Wide and win32::Utf8 convert at the borders.
// Reading never creates a key and gives nullopt for what it cannot read, while writing and
// preparing create the levels that are missing.
constexpr const wchar_t* SOFTWARE_KEY = L"Software";

// With "Org", "App" and "Main" this gives Software\Org\App\Main.
std::wstring KeyPath(const char* organisation, const char* application, const char* section) {
    std::wstring path = SOFTWARE_KEY;
    for (const char* level : {organisation, application, section}) {
        path += L'\\';
        path += win32::Wide(level);
    }
    return path;
}

// Closes the handle on every way out of a function. Copying is deleted because two owners would
// close the same handle twice.
class Key {
public:
    Key() = default;
    ~Key() {
        if (m_key)
            ::RegCloseKey(m_key);
    }
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
    // Lets a registry call fill the handle in. Use it once per Key: a second handle would
    // overwrite the first without closing it.
    HKEY* Out() { return &m_key; }
    HKEY Get() const { return m_key; }

private:
    HKEY m_key = nullptr;
};

} // namespace

namespace plat {

std::optional<std::string> ReadProfileText(const char* organisation, const char* application,
                                           const char* section, const char* entry) {
    Key key;
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, KeyPath(organisation, application, section).c_str(), 0,
                        KEY_QUERY_VALUE, key.Out()) != ERROR_SUCCESS)
        return std::nullopt;
    const std::wstring name = win32::Wide(entry);
    // The value may change between asking for its size and reading it: ask again then.
    std::vector<wchar_t> buffer(64);
    for (;;) {
        DWORD type = 0;
        // The call takes the buffer's size here and leaves the value's size in its place, so this
        // is set anew on each pass.
        DWORD bytes = static_cast<DWORD>(buffer.size() * sizeof(wchar_t));
        const LONG status = ::RegQueryValueExW(key.Get(), name.c_str(), nullptr, &type,
                                               reinterpret_cast<BYTE*>(buffer.data()), &bytes);
        if (status == ERROR_MORE_DATA) {
            // The needed size is now in bytes: 200 bytes give 102 wchar_t, the two extra covering
            // an odd byte and a little growth.
            buffer.resize(bytes / sizeof(wchar_t) + 2);
            continue;
        }
        // Only REG_SZ counts as a text; a value of another type reads as if it were missing.
        if (status != ERROR_SUCCESS || type != REG_SZ)
            return std::nullopt;
        // A stored string need not end with its NUL; an odd byte count drops the half char.
        size_t length = bytes / sizeof(wchar_t);
        while (length > 0 && buffer[length - 1] == L'\0')
            --length;
        // A NUL inside the value ends the text as it would for a C string: "ab\0cd" gives "ab".
        for (size_t i = 0; i < length; ++i) {
            if (buffer[i] == L'\0') {
                length = i;
                break;
            }
        }
        // The length is passed because the buffer may hold no NUL. A stored empty text comes back
        // as an empty string, not as nullopt.
        return win32::Utf8(buffer.data(), static_cast<int>(length));
    }
}

bool WriteProfileText(const char* organisation, const char* application, const char* section,
                      const char* entry, const char* value) {
    Key key;
    if (::RegCreateKeyExW(HKEY_CURRENT_USER, KeyPath(organisation, application, section).c_str(), 0,
                          nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE, nullptr, key.Out(),
                          nullptr) != ERROR_SUCCESS)
        return false;
    const std::wstring text = win32::Wide(value);
    // The size is in bytes and counts the closing NUL, as REG_SZ expects: "abc" is stored as 8
    // bytes.
    const DWORD bytes = static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t));
    return ::RegSetValueExW(key.Get(), win32::Wide(entry).c_str(), 0, REG_SZ,
                            reinterpret_cast<const BYTE*>(text.c_str()), bytes) == ERROR_SUCCESS;
}

bool PrepareProfileSection(const char* organisation, const char* application, const char* section) {
    Key key;
    // A key that exists is simply opened, so calling this again does no harm to its values.
    return ::RegCreateKeyExW(HKEY_CURRENT_USER, KeyPath(organisation, application, section).c_str(),
                             0, nullptr, REG_OPTION_NON_VOLATILE, KEY_READ, nullptr, key.Out(),
                             nullptr) == ERROR_SUCCESS;
}

} // namespace plat
