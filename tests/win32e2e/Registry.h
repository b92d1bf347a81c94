// The remembered robot address of one application name in the current user's registry.
#pragma once

#include <optional>
#include <string>

namespace e2e {

class RememberedAddress {
public:
    explicit RememberedAddress(const std::string& appName);

    // The value as a string, or nothing when it is missing or not a string.
    std::optional<std::string> Read() const;
    bool SettingsKeyExists() const;
    // Removes the application's key and everything below it.
    void Clear() const;
    bool WriteString(const std::string& value) const;
    // Stores a value of another type under the same name.
    bool WriteNumber(unsigned value) const;
    // Makes "Settings" a key that the current user cannot open.
    bool Lock() const;
    // A text that tells what is stored, for messages of failed checks.
    std::string Describe() const;

private:
    std::string m_appKey, m_settingsKey;
};

} // namespace e2e
