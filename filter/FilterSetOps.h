#pragma once
// Operations on whole filter sets.
#include <array>

#include "filter/FilterSet.h"

namespace kv {

// Sets all presence flags and Complete: a set captured from the controls before it is stored
// as a complete set.
void MarkAllPresent(TFilterSet& set);

// Clears the flag of every present group whose values change nothing, so that a preset made
// from the current state carries only the groups that matter. Never sets a flag.
void StripNeutral(TFilterSet& set, const TStandardSet& standard);

constexpr int kPresetCategoryCount = 14;
// The category names of the preset dialog, in order.
extern const std::array<const char*, kPresetCategoryCount> kPresetCategoryNames;

// Clears all flags, then sets those of each chosen category. Complete is left to the caller.
void SelectCategories(TFilterSet& set, const std::array<bool, kPresetCategoryCount>& categories);

// True when A shows the values of every group that B marks (with the exceptions the window
// needs to tell whether its controls still show a preset).
bool FilterSetsEqual(const TFilterSet& a, const TFilterSet& b);

}  // namespace kv
