#pragma once
// Read-outs of the engine's state for the main window: which groups are active, points of the
// luma curve, and the proportions by which linked sliders move together. None changes anything.
#include <array>

#include "engine/Process.h"

namespace kv {

constexpr int kActiveGroupCount = 14;
// Fills one flag per group (brightening, tone, contrast, spectrum, luma mode, colour,
// black-and-white, detail, vignette, summary, aberration, frame, grain, caption) and returns
// true when every group is neutral.
bool ActiveGroups(const TProcess& engine, int mixIndex, std::array<bool, kActiveGroupCount>& flags);

// The processed luma of input value v at level 0 (as left by the last Process).
float LumaCurveAt(const TProcess& engine, int v);
// max(ToLinear(Black / 255), 0.0001) for red, green and blue.
std::array<double, 3> LinearBlacks(const TProcess& engine);
std::array<double, 3> ColourCaptures(const TProcess& engine);
std::array<double, 4> SectorCapturesA(const TProcess& engine);
std::array<double, 4> SectorCapturesB(const TProcess& engine);

}  // namespace kv
