// The small text files roxu reads (routines, troupes): read whole up to a bound.
#pragma once

#include <cstddef>
#include <string>

// Reads at most maxBytes and one more of the file at path into text, so that the caller can
// tell a file that is too big. False, with error "PATH: cannot be read: why", when it cannot.
bool ReadTextFile(const std::string& path, std::size_t maxBytes, std::string& text,
                  std::string& error);
