// Which groups of a stored set move the controls, and how a strength below 100 % blends them.
#include "controller/FilterSetApply.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kv {
namespace {

// Takes the set by value, so the caller's set stays as it was; each flag is used as an index into
// Present and marked true.
TFilterSet WithFlags(TFilterSet s, std::initializer_list<int> flags) {
  for (int f : flags) s.Present[static_cast<size_t>(f)] = true;
  return s;
}

TEST(FilterSetApply, HalfStrengthBlendsFromNeutralAndTakesOthersInFull) {
  const TFilterSet neutral = DefaultFilterSet();
  TFilterSet stored = neutral;
  stored.Aperture = 20;
  stored.Mids = 160;          // neutral 128
  stored.FrameTransp1 = 40;   // neutral: the standard transparency (0)
  stored.SpHue = 90;          // taken as stored
  stored.FillLevel = 80;      // taken as stored
  stored.MixStrength = 1000;  // neutral 0 for blending
  stored.NoiseStrength = 50;
  stored.SmoothLimit = 20;
  // Arguments: the stored set, false for a partial set, strength 0.5, the neutral set, then the
  // current set. Blended fields land halfway between neutral and stored, as in Mids 128 + (160 −
  // 128) × 0.5 = 144.
  const TFilterSet s = PrepareFilterSetForApply(stored, false, 0.5f, neutral, neutral);
  EXPECT_EQ(s.Aperture, 10);
  EXPECT_EQ(s.Mids, 144);
  EXPECT_EQ(s.FrameTransp1, 20);
  EXPECT_EQ(s.SpHue, 90);
  EXPECT_EQ(s.FillLevel, 80);
  EXPECT_EQ(s.MixStrength, 500);
  EXPECT_EQ(s.NoiseStrength, 25);
  EXPECT_EQ(s.SmoothLimit, 12);  // 20 x 0.5^0.7 = 20 x 0.6156 = 12.31
}

// Blending the slider position itself would give 20 × 0.25 = 5; the expected 10 shows that the
// squared value is blended.
TEST(FilterSetApply, ContrastAdjustmentBlendsItsValueNotItsPosition) {
  TFilterSet stored = DefaultFilterSet();
  stored.ContAdjustment = 20;  // value (20/25)² = 0.64; a quarter of it is 0.16 = (10/25)²
  EXPECT_EQ(PrepareFilterSetForApply(stored, true, 0.25f, DefaultFilterSet(), DefaultFilterSet()).ContAdjustment, 10);
}

TEST(FilterSetApply, PartialSetLeavesThePicturesBasicsAndEntriesAlone) {
  TFilterSet current = DefaultFilterSet();
  current.MixIndex = 4;
  current.MixRed = 820;
  TFilterSet stored = WithFlags(DefaultFilterSet(), {ffGradation, ffYCbCr, ffFrameChecked, ffMixIndex, ffAperture});
  stored.MixIndex = 3;  // "Rot"
  // With false as the second argument, the gradation, YCbCr and frame-checked groups are dropped
  // from Present while aperture stays, and the mixer fields come from `current`.
  const TFilterSet partial = PrepareFilterSetForApply(stored, false, 1.0f, DefaultFilterSet(), current);
  EXPECT_FALSE(partial.Present[ffGradation]);
  EXPECT_FALSE(partial.Present[ffYCbCr]);
  EXPECT_FALSE(partial.Present[ffFrameChecked]);
  EXPECT_TRUE(partial.Present[ffAperture]);
  EXPECT_EQ(partial.MixIndex, 4) << "a partial set keeps the mixer entry in force";
  EXPECT_EQ(partial.MixRed, 820);

  const TFilterSet complete = PrepareFilterSetForApply(stored, true, 1.0f, DefaultFilterSet(), current);
  EXPECT_TRUE(complete.Present[ffGradation]);
  EXPECT_EQ(complete.MixIndex, 3) << "a complete set sets the entry";

  stored.MixIndex = 1;  // "Individuell" is taken even from a partial set
  EXPECT_EQ(PrepareFilterSetForApply(stored, false, 1.0f, DefaultFilterSet(), current).MixIndex, 1);
}

// The neutral that strength blends towards depends on ToneIndex. At half strength, Sepia gives 0 +
// (200 − 0) × 0.5 = 100, and Originalfarbe gives 100 + (200 − 100) × 0.5 = 150.
TEST(FilterSetApply, ToningStrengthBlendsTowardsTheEntrysZero) {
  TFilterSet stored = DefaultFilterSet();
  stored.ToneStrength = 200;
  stored.ToneIndex = 3;  // "Sepia": neutral 0
  EXPECT_EQ(PrepareFilterSetForApply(stored, true, 0.5f, DefaultFilterSet(), DefaultFilterSet()).ToneStrength, 100);
  stored.ToneIndex = 2;  // "Originalfarbe": neutral is the default strength 100
  EXPECT_EQ(PrepareFilterSetForApply(stored, true, 0.5f, DefaultFilterSet(), DefaultFilterSet()).ToneStrength, 150);
}

// FramePosition is read from the current set, not the stored one. At position 0 the width 100 is
// halved to 50; at position 1 it is taken in full.
TEST(FilterSetApply, FrameWidthsGrowOnlyForAFrameOutsideThePicture) {
  TFilterSet current = DefaultFilterSet();
  TFilterSet stored = DefaultFilterSet();
  stored.FrameWidth2 = 100;
  current.FramePosition = 0;
  EXPECT_EQ(PrepareFilterSetForApply(stored, false, 0.5f, DefaultFilterSet(), current).FrameWidth2, 50);
  current.FramePosition = 1;
  EXPECT_EQ(PrepareFilterSetForApply(stored, false, 0.5f, DefaultFilterSet(), current).FrameWidth2, 100);
}

}  // namespace
}  // namespace kv
