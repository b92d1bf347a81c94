// The current user's settings store, shared by the panel and roxu: one text per entry.
#pragma once

#include <optional>
#include <string>

namespace plat {

// The remembered text of one entry in the current user's settings: organisation, then
// application name, then section, then entry. nullopt when there is none, when it is not a
// string, or when the store cannot be read. Never creates or writes anything.
std::optional<std::string> ReadProfileText(const char* organisation, const char* application,
                                           const char* section, const char* entry);

// Stores a string; false when the store cannot be written.
bool WriteProfileText(const char* organisation, const char* application, const char* section,
                      const char* entry, const char* value);

} // namespace plat
