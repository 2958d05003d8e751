#pragma once
// Operations that join filter sets and the engine: capturing a set from a live engine, and
// applying a set to a picture the way saving does.
#include "base/Bitmap.h"
#include "engine/PictureInfo.h"
#include "engine/Process.h"
#include "filter/FilterSet.h"

namespace kv {

// Every value field from the engine's parameters, in control units. mixIndex and toneIndex are
// the rows the window's lists show. Name, Present, Complete and RegionInvert stay as in `into`.
TFilterSet CaptureFilterSet(const TProcess& engine, int mixIndex, int toneIndex,
                            const TFilterSet& into = TFilterSet{});

// Renders `set` onto a copy of `source` in the full-resolution calling order with a fresh engine.
// A partial set (complete false) touches only its groups and draws no frame or caption.
void RenderFilterSet(Bitmap& target, const Bitmap& source, const TFilterSet& set,
                     const TPictureInfo& info, bool complete);

// target := original blended towards processed by strength percent (0..100).
void BlendByStrength(Bitmap& target, const Bitmap& processed, const Bitmap& original, int strength);

}  // namespace kv
