#pragma once
// How a stored filter set moves the controls: which of its groups count, and how a strength
// below 100 % blends each value from its neutral position towards the stored one.
#include "filter/FilterSet.h"

namespace kv {

// The set to load in place of `stored`: values in control units, blended by `strength` (0..2)
// from `neutral` (the default set); groups that a partial set does not change have their
// presence flag cleared. `current` is the state before (the mixer and toning entries a partial
// set keeps, the frame position in force).
TFilterSet PrepareFilterSetForApply(const TFilterSet& stored, bool complete, float strength,
                                    const TFilterSet& neutral, const TFilterSet& current);

}  // namespace kv
