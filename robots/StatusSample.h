// One reading of the six variables the panel polls, and how roxu prints it.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

// Each field is empty when its question got no answer.
struct StatusSample {
    std::optional<int> battery; // %
    std::optional<bool> busy;
    std::optional<bool> ball;
    std::optional<bool> bone;
    std::optional<int> distance; // mm
    std::optional<int> cliff;    // mm

    bool AnyAnswer() const { return battery || busy || ball || bone || distance || cliff; }
};

// Asks the six questions in the panel's order, each once.
StatusSample TakeStatusSample(const std::function<int(const char* variable)>& query);

// One line of name=value pairs; "unknown" where there was no answer.
std::string FormatStatusLine(const StatusSample& sample);
// One object; null where there was no answer.
nlohmann::ordered_json StatusJson(const StatusSample& sample);
