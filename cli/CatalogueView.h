// The catalogue as roxu shows it: postures by name, actions in the panel's list order.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// Between an action and the posture it leaves the robot in, where that is another one.
constexpr const char* POSTURE_CHANGE_MARK = " -> ";
// How many names a message offers in place of one that is not in the catalogue.
constexpr std::size_t SUGGESTIONS = 5;

// The posture index of name, upper or lower case alike; -1 for none.
int FindPosture(const std::string& name);

// How many rows start in posture.
int CountActionsFrom(int posture);

// The row indices of the actions that start in posture, in the order the panel's action list
// shows them (posture changes first, then by name without regard to case; equal texts in
// table order).
std::vector<int> ActionsInListOrder(int posture);

// The rows whose name is exactly name (case counts: the robot gets the name as it stands),
// all of them or only those that start in posture.
std::vector<int> RowsNamed(const std::string& name);
std::vector<int> RowsNamed(const std::string& name, int posture);

// Up to count distinct action names nearest to name (by edits, without regard to case),
// nearest first: of the whole catalogue, or of the actions that start in posture.
std::vector<std::string> ClosestNames(const std::string& name, std::size_t count);
std::vector<std::string> ClosestNames(const std::string& name, int posture, std::size_t count);

// "the closest names:" and the SUGGESTIONS names closest to name, one a line and indented,
// of the whole catalogue or ("the closest names from POSTURE:") of the actions from posture.
std::string ClosestNamesText(const std::string& name);
std::string ClosestNamesText(const std::string& name, int posture);
// "NAME: no such action; the closest names:" and the names.
std::string NoSuchActionText(const std::string& name);
// "NAME: no such posture" and where to find those there are.
std::string UnknownPostureText(const std::string& name);
