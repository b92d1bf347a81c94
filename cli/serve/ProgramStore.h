// The programs the Program view saves, a file each in the server's data folder, so that they
// outlive the phone and the browser that made them.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// A name is a file's name and nothing more: no folder, no hidden file, no way out.
constexpr std::size_t PROGRAM_NAME_MAX_BYTES = 64;
// A folder that a page fills stays small.
constexpr std::size_t PROGRAM_MAX_COUNT = 200;
constexpr const char* PROGRAM_EXTENSION = ".roxu";

// Why name cannot name a saved program, or "" when it can: letters, digits, space, - _ and .,
// not starting with a dot or a space, at most PROGRAM_NAME_MAX_BYTES.
std::string ProgramNameProblem(const std::string& name);

class ProgramStore {
public:
    explicit ProgramStore(std::filesystem::path folder);
    // roxu/programs in the user's data folder: $XDG_DATA_HOME/roxu/programs, else
    // ~/.local/share/roxu/programs; %APPDATA%\roxu\programs on Windows.
    static std::filesystem::path DefaultFolder();

    // The saved programs' names, sorted; none while the folder does not exist.
    std::vector<std::string> List() const;
    // False with error when the name is wrong or nothing is saved under it.
    bool Load(const std::string& name, std::string& text, std::string& error) const;
    // Writes the program whole or not at all; a new name past PROGRAM_MAX_COUNT is refused,
    // and so is a text of more than maxBytes.
    bool Save(const std::string& name, std::string_view text, std::size_t maxBytes,
              std::string& error);

private:
    std::filesystem::path m_folder;
};
