// The user's data folder on POSIX: XDG_DATA_HOME when absolute, else under HOME.
#include "platform/UserFolders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace {

// Sets or unsets a variable for the test's time, and puts it back as it was.
class Variable {
public:
    Variable(const char* name, const char* value) : m_name(name) {
        if (const char* was = std::getenv(name))
            m_was = was;
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~Variable() {
        if (m_was)
            ::setenv(m_name, m_was->c_str(), 1);
        else
            ::unsetenv(m_name);
    }

private:
    const char* m_name;
    std::optional<std::string> m_was;
};

} // namespace

TEST(UserFolders, DataFolderFollowsTheBaseDirectories) {
    struct Case {
        const char* data;
        const char* home;
        const char* folder;
    };
    const Case cases[] = {
        {"/srv/data", "/home/ann", "/srv/data"},
        {nullptr, "/home/ann", "/home/ann/.local/share"},
        {"", "/home/ann", "/home/ann/.local/share"},
        {"relative/data", "/home/ann", "/home/ann/.local/share"}, // ignored, as the rule says
        {nullptr, nullptr, "./.local/share"},
    };
    for (const Case& c : cases) {
        Variable data("XDG_DATA_HOME", c.data);
        Variable home("HOME", c.home);
        EXPECT_EQ(plat::UserDataFolder(), std::filesystem::path(c.folder))
            << (c.data ? c.data : "(unset)") << " " << (c.home ? c.home : "(unset)");
    }
}
