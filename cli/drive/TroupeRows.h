// The rows of roxu drive for several robots: one a robot as the terminal's height allows, the
// rest summed up in one line.
#pragma once

#include <cstddef>
#include <string>

class TroupeSessionLink;

// "LABEL  answering  battery 80%  busy no  ...": what the robot last said.
std::string TroupeRowText(const TroupeSessionLink& link, std::size_t robot);
// How many robots get a row of their own when room rows are free for them: all, if they fit;
// else one row fewer than room, the last row summing up the rest.
std::size_t TroupeRowsShown(std::size_t robots, std::size_t room);
// The line for the robots without a row: "3 more, all answering" or "3 more, 1 not answering".
std::string TroupeSummaryText(std::size_t hidden, std::size_t notAnswering);
