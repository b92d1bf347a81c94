// The control panel's commands as the robot must receive them and as each front end names
// them, read from tests/support/WireTable.txt (which the page's browser test reads too).
#pragma once

#include <cstddef>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

// The table's path, given by the build (a Windows program reaches it through drive Z:).
#ifndef ROXU_WIRE_TABLE
#define ROXU_WIRE_TABLE "tests/support/WireTable.txt"
#endif

namespace testing_support {

constexpr int NO_POSTURE = -1;

// One row of the table; the file's header says what each column holds.
struct WireCommand {
    std::string wire; // the text, without its NUL
    std::string kind; // walk, stop, look, posture or program
    int posture = NO_POSTURE;
    std::string panelId;    // the panel button's resource name
    std::string panelText;  // the panel button's text
    std::string send;       // roxu send's words, and the page's order names
    std::string driveKey;   // tmux's name of roxu drive's key, or "=" and the text typed
    std::string driveShows; // the command's name on roxu drive's "last:" line
    std::string pageName;   // the page control's accessible name
};

namespace wire_table_detail {

inline std::string Trimmed(const std::string& s) {
    const std::size_t first = s.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return "";
    return s.substr(first, s.find_last_not_of(" \t\r") - first + 1);
}

inline std::vector<std::string> Cells(const std::string& line) {
    std::vector<std::string> cells;
    std::istringstream in(line);
    for (std::string cell; std::getline(in, cell, '|');)
        cells.push_back(Trimmed(cell));
    return cells;
}

} // namespace wire_table_detail

// Every row, in the file's order. Empty, with the reason on stderr, when the file cannot be
// read or does not have the table's columns: the callers' count of rows then fails.
inline std::vector<WireCommand> ReadWireTable(const std::string& path = ROXU_WIRE_TABLE) {
    using wire_table_detail::Cells;
    const std::vector<std::string> columns = {"wire",      "kind",        "posture",
                                              "panel-id",  "panel-text",  "send",
                                              "drive-key", "drive-shows", "page-name"};
    std::ifstream file(path);
    if (!file) {
        std::cerr << "the wire table " << path << " cannot be read\n";
        return {};
    }
    std::vector<WireCommand> rows;
    bool header = true;
    int number = 0;
    for (std::string line; std::getline(file, line);) {
        ++number;
        if (wire_table_detail::Trimmed(line).empty() || line[0] == '#')
            continue;
        const std::vector<std::string> cells = Cells(line);
        const char* fault = nullptr;
        if (header && cells != columns)
            fault = "its columns are not the table's";
        else if (cells.size() != columns.size())
            fault = "the row has not one cell for each column";
        else if (!header && cells[2] != "-" &&
                 (cells[2].empty() ||
                  cells[2].find_first_not_of("0123456789") != std::string::npos))
            fault = "the posture is neither a number nor -";
        if (fault) {
            std::cerr << path << ":" << number << ": " << fault << "\n";
            return {};
        }
        if (header) {
            header = false;
            continue;
        }
        rows.push_back({cells[0], cells[1], cells[2] == "-" ? NO_POSTURE : std::stoi(cells[2]),
                        cells[3], cells[4], cells[5], cells[6], cells[7], cells[8]});
    }
    return rows;
}

} // namespace testing_support
