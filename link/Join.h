// Texts joined with a separator between them: names in messages, help texts and plans.
#pragma once

#include <string>
#include <string_view>
#include <utility>

// The texts of items, in order, with separator between each two; text(item) gives an item's
// text, and by default the item is its own text.
template <class Items, class Text>
std::string Join(const Items& items, std::string_view separator, Text text) {
    std::string joined;
    bool first = true;
    for (const auto& item : items) {
        if (!first)
            joined += separator;
        joined += text(item);
        first = false;
    }
    return joined;
}

template <class Items> std::string Join(const Items& items, std::string_view separator) {
    return Join(items, separator, [](const auto& item) -> decltype(auto) { return item; });
}

// The names of a table's rows, each row with a name field.
template <class Table> std::string JoinNames(const Table& table, std::string_view separator) {
    return Join(table, separator, [](const auto& row) { return std::string(row.name); });
}
