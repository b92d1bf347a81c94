// The remembered robot address of one application name in the current user's registry.
#include "tests/win32e2e/Registry.h"

#include <windows.h>

#include <vector>

namespace e2e {

namespace {

// Reads, writes, locks and clears the one value under an application's Settings key, so that a
// test can prepare what the program finds at start and check what it leaves behind. Every call
// opens the key afresh and keeps no handle, so a change made by the program in between is seen.
// Clear also undoes Lock, which lets a run begin cleanly after one that left the key locked.
constexpr const char* VALUE_NAME = "IPADDR";

// Closes the key on every return path; a failed open leaves h null and nothing is closed.
struct Key {
    HKEY h = nullptr;
    ~Key() {
        if (h)
            ::RegCloseKey(h);
    }
};

} // namespace

RememberedAddress::RememberedAddress(const std::string& appName)
    : m_appKey("Software\\Halvorn Example\\" + appName), m_settingsKey(m_appKey + "\\Settings") {}

std::optional<std::string> RememberedAddress::Read() const {
    Key k;
    if (::RegOpenKeyExA(HKEY_CURRENT_USER, m_settingsKey.c_str(), 0, KEY_READ, &k.h) !=
        ERROR_SUCCESS)
        return std::nullopt;
    DWORD type = 0, size = 0;
    // The first query fetches only type and size; a value that is not REG_SZ counts as no string.
    if (::RegQueryValueExA(k.h, VALUE_NAME, nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
        type != REG_SZ)
        return std::nullopt;
    std::vector<char> data(size + 1, '\0');
    if (::RegQueryValueExA(k.h, VALUE_NAME, nullptr, &type, reinterpret_cast<BYTE*>(data.data()),
                           &size) != ERROR_SUCCESS)
        return std::nullopt;
    return std::string(data.data());
}

// A key that exists but refuses read access, as after Lock, also gives false.
bool RememberedAddress::SettingsKeyExists() const {
    Key k;
    return ::RegOpenKeyExA(HKEY_CURRENT_USER, m_settingsKey.c_str(), 0, KEY_READ, &k.h) ==
           ERROR_SUCCESS;
}

void RememberedAddress::Clear() const {
    // A key that Lock() closed is opened again first: its owner may always change its access.
    Key k;
    if (::RegOpenKeyExA(HKEY_CURRENT_USER, m_settingsKey.c_str(), 0, WRITE_DAC, &k.h) ==
        ERROR_SUCCESS) {
        // A null access list grants everyone full access, unlike the empty one in Lock.
        SECURITY_DESCRIPTOR open;
        ::InitializeSecurityDescriptor(&open, SECURITY_DESCRIPTOR_REVISION);
        ::SetSecurityDescriptorDacl(&open, TRUE, nullptr, FALSE);
        ::RegSetKeySecurity(k.h, DACL_SECURITY_INFORMATION, &open);
    }
    ::RegDeleteTreeA(HKEY_CURRENT_USER, m_appKey.c_str());
}

bool RememberedAddress::WriteString(const std::string& value) const {
    Key k;
    return ::RegCreateKeyExA(HKEY_CURRENT_USER, m_settingsKey.c_str(), 0, nullptr, 0, KEY_WRITE,
                             nullptr, &k.h, nullptr) == ERROR_SUCCESS &&
           ::RegSetValueExA(k.h, VALUE_NAME, 0, REG_SZ,
                            reinterpret_cast<const BYTE*>(value.c_str()),
                            static_cast<DWORD>(value.size() + 1)) == ERROR_SUCCESS;
}

// Leaves a value of the wrong type under the same name, for which Read returns nullopt.
bool RememberedAddress::WriteNumber(unsigned value) const {
    Key k;
    DWORD v = value;
    return ::RegCreateKeyExA(HKEY_CURRENT_USER, m_settingsKey.c_str(), 0, nullptr, 0, KEY_WRITE,
                             nullptr, &k.h, nullptr) == ERROR_SUCCESS &&
           ::RegSetValueExA(k.h, VALUE_NAME, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v),
                            sizeof v) == ERROR_SUCCESS;
}

bool RememberedAddress::Lock() const {
    Key k;
    if (::RegCreateKeyExA(HKEY_CURRENT_USER, m_settingsKey.c_str(), 0, nullptr, 0,
                          KEY_WRITE | WRITE_DAC, nullptr, &k.h, nullptr) != ERROR_SUCCESS)
        return false;
    // An empty access list lets nobody in.
    SECURITY_DESCRIPTOR sd;
    ACL acl;
    if (!::InitializeSecurityDescriptor(&sd, SECURITY_DESCRIPTOR_REVISION) ||
        !::InitializeAcl(&acl, sizeof acl, ACL_REVISION) ||
        !::SetSecurityDescriptorDacl(&sd, TRUE, &acl, FALSE) ||
        ::RegSetKeySecurity(k.h, DACL_SECURITY_INFORMATION, &sd) != ERROR_SUCCESS)
        return false;
    // Access is checked when a key is opened, so k still works; only a fresh open shows whether
    // the lock holds.
    Key probe;
    return ::RegOpenKeyExA(HKEY_CURRENT_USER, m_settingsKey.c_str(), 0, KEY_READ, &probe.h) !=
           ERROR_SUCCESS;
}

std::string RememberedAddress::Describe() const {
    if (!SettingsKeyExists())
        return "(no Settings key)";
    std::optional<std::string> v = Read();
    return v ? "\"" + *v + "\"" : "(no string value)";
}

} // namespace e2e
