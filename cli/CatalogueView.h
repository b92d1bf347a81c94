// The catalogue as roxu shows it: postures by name, actions in the panel's list order.
#pragma once

#include <string>
#include <vector>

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
