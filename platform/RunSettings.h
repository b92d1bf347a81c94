// Settings for one run only: when the environment names them, the application object reads
// and writes these instead of the user's settings store, which the run then never touches.
// A launcher that starts the panel against a simulated robot offers its address this way,
// and the address the user remembers stays as it is.
#pragma once

#include <map>
#include <optional>
#include <string>

namespace plat {

// The environment variable: entries "Section/Entry=value", separated by ';'. Set, even to
// nothing, it stands for the whole store.
constexpr const char* RUN_SETTINGS_VARIABLE = "ROXU_RUN_SETTINGS";
constexpr char RUN_SETTINGS_SEPARATOR = ';';
constexpr char RUN_SETTINGS_SECTION_END = '/';
constexpr char RUN_SETTINGS_VALUE_START = '=';

// The run's settings as section and entry to value; items without both separators are
// skipped.
using RunSettingsMap = std::map<std::pair<std::string, std::string>, std::string>;
RunSettingsMap ParseRunSettings(const std::string& text);

// One entry as the variable writes it.
std::string RunSetting(const std::string& section, const std::string& entry,
                       const std::string& value);

// The settings of this run, read from the environment once; nullopt when it names none.
std::optional<RunSettingsMap>& TheRunSettings();

} // namespace plat
