// The recent entries of a combo box (at most 10) under a key of the
// per-user program key: string values "0" (the most recent) to "9".
#pragma once

#include <string>

class TComboBox;

inline constexpr int kMaxRecentItems = 10;

// Fills the items from Key; a missing key or any error ends the loading
// silently, keeping what was read.
void LoadRecentComboItems(TComboBox& ComboBox, const std::string& Key);
// Puts Text first in the items (removing it further down and dropping the
// oldest beyond 10), selects it and rewrites Key. Registry errors pass to
// the caller.
void AddRecentComboItem(TComboBox& ComboBox, const std::string& Text, const std::string& Key);
