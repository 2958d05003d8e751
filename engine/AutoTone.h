#pragma once
// Analyses that propose slider values: automatic brightening from the input histogram, and
// colour corrections that make a measured spot neutral grey or a standard skin tone.
#include <array>

#include "engine/Gradation.h"
#include "engine/Process.h"

namespace kv {

struct AutoToneProposal {
  bool proposed = false;   // false: the histogram gives nothing to propose
  double aperture = 0;     // units of Aperture, one decimal, at most 3
  int black = 0;           // byte scale, for all three channels, 0..128
  double contrast = 0;     // units of ContAdjustment (0 in variant 2)
  bool lumaMode = false;   // propose "Nur Helligkeit beeinflussen"
};

// variant 1 (odd) or 2 (even); reads the input histogram and the gradation.
AutoToneProposal AutoTone(const THistograms& histograms, const Gradation& gradation, int variant);

// Corrections (Red, Green, Blue in engine units) from root-mean-square values measured at stage 2.
std::array<double, 3> NeutralBalance(const Gradation& gradation, double r, double g, double b);
std::array<double, 3> SkinBalance(const Gradation& gradation, double r, double g, double b);

}  // namespace kv
