// The rows of roxu drive's status area: one robot's values in pairs, or for several robots one
// row a robot as the terminal's height allows, the rest summed up in one line. A value whose
// answer has missed its cycle is marked stale, with its age, for the screen to dim.
#pragma once

#include "robots/StatusSample.h"
#include "robots/TroupeSessionLink.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// A piece of a status line; stale when what it tells is older than one status cycle.
struct RowPart {
    std::string text;
    bool stale = false;
};

// "distance 593 mm", or at nowMs, once the answer is stale, "distance 593 mm, 12 s ago".
RowPart ValuePart(const char* name, const std::string& text, const StatusValue& value,
                  std::optional<std::uint64_t> nowMs);
// The one robot's three lines of two values each, the second value of every line in the same
// column.
std::vector<std::vector<RowPart>> RobotLines(const StatusSample& status,
                                             std::optional<std::uint64_t> nowMs);

// What a row of several robots needs of one robot, kept apart from the link so that a screen
// can draw it while the link is being opened again elsewhere.
struct RobotRow {
    std::string label;
    RobotAnswer answer = RobotAnswer::NotAsked;
    StatusSample status;
};
RobotRow RowOf(const TroupeSessionLink& link, std::size_t robot);

// "LABEL  answering  battery 80%  busy no  ...": what the robot last said. At nowMs its stale
// values are marked, and the age of its latest answer follows how it answers.
std::vector<RowPart> TroupeRowParts(const RobotRow& row, std::optional<std::uint64_t> nowMs);
std::string TroupeRowText(const TroupeSessionLink& link, std::size_t robot,
                          std::optional<std::uint64_t> nowMs = std::nullopt);
// The parts joined.
std::string PartsText(const std::vector<RowPart>& parts);
// How many robots get a row of their own when room rows are free for them: all, if they fit;
// else one row fewer than room, the last row summing up the rest.
std::size_t TroupeRowsShown(std::size_t robots, std::size_t room);
// The line for the robots without a row: "3 more, all answering" or "3 more, 1 not answering".
std::string TroupeSummaryText(std::size_t hidden, std::size_t notAnswering);
