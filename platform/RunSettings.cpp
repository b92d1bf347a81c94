// Reads the run's own settings from the environment.
#include "platform/RunSettings.h"

#include <cstdlib>

namespace plat {

// The text is cut into a map at the first request, and that same map is then handed out by
// reference, so a value written into it is what later reads in this process find.
RunSettingsMap ParseRunSettings(const std::string& text) {
    RunSettingsMap settings;
    std::string::size_type start = 0;
    while (start <= text.size()) {
        std::string::size_type end = text.find(RUN_SETTINGS_SEPARATOR, start);
        if (end == std::string::npos)
            end = text.size();
        const std::string item = text.substr(start, end - start);
        const auto slash = item.find(RUN_SETTINGS_SECTION_END);
        const auto equals = item.find(RUN_SETTINGS_VALUE_START);
        // The first slash must come before the first equals sign, while the value may hold both:
        // "A/B=c=d/e" gives section A, entry B and value "c=d/e". A repeated entry keeps its last
        // value.
        if (slash != std::string::npos && equals != std::string::npos && slash < equals)
            settings[{item.substr(0, slash), item.substr(slash + 1, equals - slash - 1)}] =
                item.substr(equals + 1);
        start = end + 1;
    }
    return settings;
}

std::string RunSetting(const std::string& section, const std::string& entry,
                       const std::string& value) {
    return section + RUN_SETTINGS_SECTION_END + entry + RUN_SETTINGS_VALUE_START + value;
}

std::optional<RunSettingsMap>& TheRunSettings() {
    static std::optional<RunSettingsMap> settings = [] {
        const char* text = std::getenv(RUN_SETTINGS_VARIABLE);
        return text ? std::optional<RunSettingsMap>(ParseRunSettings(text)) : std::nullopt;
    }();
    return settings;
}

} // namespace plat
