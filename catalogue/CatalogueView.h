// The catalogue as roxu shows it: postures by name, actions in the panel's list order.
#pragma once

#include "catalogue/Catalogue.h"

#include <bitset>
#include <cstddef>
#include <string>
#include <vector>

// Between an action and the posture it leaves the robot in, where that is another one.
constexpr const char* POSTURE_CHANGE_MARK = " -> ";
// How many names a message offers in place of one that is not in the catalogue: the closest
// by edits, or as many of those that hold it as a part of their name.
constexpr std::size_t SUGGESTIONS = 5;
constexpr std::size_t PART_SUGGESTIONS = 24;

// The posture index of name, upper or lower case alike; -1 for none.
int FindPosture(const std::string& name);

// How many rows start in posture.
int CountActionsFrom(int posture);

// The row indices of the actions that start in posture, in the order the panel's action list
// shows them (posture changes first, then by name without regard to case; equal texts in
// table order).
std::vector<int> ActionsInListOrder(int posture);

// The rows whose name is name, upper or lower case alike (no two names of the catalogue differ
// in case alone).
std::vector<int> RowsNamed(const std::string& name);
// The catalogue's own spelling of the action called name in any case, which is what the robot
// must get; "" for none.
std::string ActionSpelling(const std::string& name);
// ActionsInListOrder with each action once: the catalogue lists some rows twice, and a few
// names twice with another end posture (PosturesAfterAction knows every end).
std::vector<int> DistinctActionsInListOrder(int posture);

// Edits (insert, delete, replace) between a and b, without regard to case.
std::size_t NameDistance(const std::string& a, const std::string& b);
// Whether part is a part of text, without regard to case.
bool HoldsPart(const std::string& text, const std::string& part);

// The postures the robot may be in; every bit set when nothing is known.
using PostureSet = std::bitset<POSTURE_COUNT>;
// Only posture.
PostureSet OnlyPosture(int posture);
// "STAND", "SITH1 or SITH2", or "unknown" when every posture is possible.
std::string DescribePostures(const PostureSet& postures);

// Where playing the action called name may leave a robot that is in one of the postures of
// before. The robot plays an action of ANY from every posture and stays in it; any other
// action only from the posture it starts from, and it ends in one of its rows' end postures.
// Empty when the action plays from none of before (or is not in the catalogue).
PostureSet PosturesAfterAction(const std::string& name, const PostureSet& before);
// Why PosturesAfterAction found nothing for an action of the catalogue: "NAME starts from
// FROM, not from BEFORE".
std::string NotFromText(const std::string& name, const PostureSet& before);

// Up to count distinct action names nearest to name (by edits, without regard to case),
// nearest first: of the whole catalogue, or of the actions that play from posture (its own
// and those of ANY). Names that hold name as a part ("greet") come before all others.
std::vector<std::string> ClosestNames(const std::string& name, std::size_t count);
std::vector<std::string> ClosestNames(const std::string& name, int posture, std::size_t count);

// "the closest names:" and the SUGGESTIONS names closest to name, one a line and indented,
// of the whole catalogue or ("the closest names from POSTURE:") of the actions from posture;
// when names hold name as a part, every one of those up to PART_SUGGESTIONS ("names with
// GREET:"), and how many more there are.
std::string ClosestNamesText(const std::string& name);
std::string ClosestNamesText(const std::string& name, int posture);
// "NAME: no such action; the closest names:" and the names.
std::string NoSuchActionText(const std::string& name);
// "NAME: no such posture", the closest ones, and where to find those there are.
std::string UnknownPostureText(const std::string& name);
