// Tab completion of roxu drive's play prompt: the names of the actions the robot can play from
// where it is, its posture's own first and then those of ANY, as the action list orders them.
#pragma once

#include "catalogue/CatalogueView.h"

#include <string>
#include <vector>

// The names of the actions that play from one of postures, each once: the postures' own in
// list order, then those of ANY.
std::vector<std::string> PlayableNames(const PostureSet& postures);

// Extends text, without regard to case, to the longest beginning that all playable names
// beginning so share (to the name itself when only one does); what matched, for the message
// line: "" for one name, "N names: A B C D" for several, or why none did.
std::string CompleteAction(std::string& text, const PostureSet& postures);
