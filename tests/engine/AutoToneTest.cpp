/*
 * Checks the automatic tone proposal, the neutral and skin balance helpers, and the engine
 * read-outs. Grey ramps or uniform pictures are loaded into a TProcess through the test helpers,
 * and its histograms go to AutoTone together with one fixed gradation. Proposals are checked
 * against their limits or written back into a TFilterSet and processed to see their effect. The
 * read-out tests change one parameter on a fresh default engine and check which active-group flags
 * and slider captures follow.
 */
#include "engine/AutoTone.h"

#include <gtest/gtest.h>

#include <cmath>

#include "EngineTestUtil.h"
#include "engine/ReadOuts.h"

namespace kv {
namespace {

// All AutoTone and balance calls here use this one gradation, so their proposals rest on the same
// tone curve.
Gradation Standard() {
  Gradation g;
  g.Set(4.1f, 0.5f);
  return g;
}

// An engine whose input histogram is that of a grey ramp from `low` to `high`.
TProcess EngineWithRamp(int low, int high, int width = 400, int height = 100) {
  Bitmap picture(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // Integer division truncates. With low 30, high 160 and width 400, x = 0 gives 30, x = 399
      // gives 160 and x = 200 gives 30 + 26000 / 399 = 95.
      const auto v = static_cast<uint8_t>(low + (high - low) * x / (width - 1));
      picture.SetPixel(x, y, v, v, v);
    }
  return test::LoadedEngine(test::CompleteDefault(), picture);
}

// A uniform picture fills one histogram bin, and neither variant proposes anything. An engine with
// nothing loaded gives no proposal either.
TEST(AutoTone, OneSpikeProposesNothing) {
  const Bitmap flat = test::Uniform(50, 50, 120, 120, 120);
  const TProcess e = test::LoadedEngine(test::CompleteDefault(), flat);
  for (int variant : {1, 2}) EXPECT_FALSE(AutoTone(e.Histograms(), Standard(), variant).proposed);
  TProcess empty;
  EXPECT_FALSE(AutoTone(empty.Histograms(), Standard(), 1).proposed);
}

TEST(AutoTone, DarkRampIsBrightenedAndItsBlackPointFound) {
  const TProcess e = EngineWithRamp(30, 160);
  for (int variant : {1, 2}) {
    const AutoToneProposal p = AutoTone(e.Histograms(), Standard(), variant);
    ASSERT_TRUE(p.proposed) << variant;
    EXPECT_GT(p.aperture, 0.3) << variant;
    EXPECT_LE(p.aperture, 3.0);
    // The aperture must carry one decimal at most. The 1e-9 absorbs values such as 0.7 x 10 coming
    // out just under 7.
    EXPECT_EQ(p.aperture, std::trunc(p.aperture * 10 + 1e-9) / 10) << "one decimal";
    EXPECT_GT(p.black, 10) << variant;
    EXPECT_LE(p.black, 128);
    // Variant 1 proposes contrast between 0.02 and 0.10 and turns on luma mode exactly from 0.025
    // up. Variant 2 leaves contrast at zero.
    if (variant == 1) {
      EXPECT_GE(p.contrast, 0.02);
      EXPECT_LE(p.contrast, 0.10 + 1e-12);
      EXPECT_EQ(p.lumaMode, p.contrast >= 0.025);
    } else {
      EXPECT_EQ(p.contrast, 0.0);
    }
  }
}

TEST(AutoTone, FullRangeNeedsNoBrighteningAndLimitsHold) {
  const TProcess full = EngineWithRamp(0, 255);
  const AutoToneProposal p = AutoTone(full.Histograms(), Standard(), 1);
  ASSERT_TRUE(p.proposed);
  // A ramp reaching 255 needs no brightening, while the ramp ending at 12 hits the upper bound of
  // 3.
  EXPECT_EQ(p.aperture, 0.0) << "the top search ends at 253 or above";
  const TProcess veryDark = EngineWithRamp(0, 12);
  const AutoToneProposal d = AutoTone(veryDark.Histograms(), Standard(), 2);
  ASSERT_TRUE(d.proposed);
  EXPECT_EQ(d.aperture, 3.0) << "brightening is limited to 3";
  EXPECT_GE(d.black, 0);
}

TEST(AutoTone, BrightenedRampReachesWhite) {
  // Apply the proposal and check the top of the ramp lands near white.
  const TProcess e = EngineWithRamp(20, 150);
  const AutoToneProposal p = AutoTone(e.Histograms(), Standard(), 2);
  ASSERT_TRUE(p.proposed);
  TFilterSet s = test::CompleteDefault();
  // The filter set holds aperture in tenths. lrint rounds, so a proposal of 1.3 becomes 13 even if
  // it is stored as 1.2999.
  s.Aperture = static_cast<int>(std::lrint(p.aperture * 10));
  s.BlackR = s.BlackG = s.BlackB = p.black;
  Bitmap top(1, 1);
  top.SetPixel(0, 0, 150, 150, 150);
  EXPECT_GT(test::Processed(s, top).Pixel(0, 0).g, 225);
}

TEST(NeutralBalance, GreyProposesNothingAndAMeasuredCastIsRemoved) {
  // Equal channel values give all three corrections as zero.
  for (double c : NeutralBalance(Standard(), 90, 90, 90)) EXPECT_NEAR(c, 0.0, 1e-12);
  // A grey card photographed under warm light.
  Bitmap picture = test::Uniform(20, 20, 170, 140, 105);
  TFilterSet s = test::CompleteDefault();
  TProcess e = test::LoadedEngine(s, picture);
  // The probed values at (10, 10) go to NeutralBalance with the engine's own gradation. For a warm
  // cast, the red correction is negative and the blue one positive.
  const auto rms = e.ProbePixel(picture, 2, 10, 10);
  const auto c = NeutralBalance(e.Params().Grad, rms[0], rms[1], rms[2]);
  EXPECT_LT(c[0], 0);
  EXPECT_GT(c[2], 0);
  // The corrections are scaled by 100 into the filter set's integer units, for example -0.12
  // becomes -12.
  s.Red = static_cast<int>(std::lrint(100 * c[0]));
  s.Green = static_cast<int>(std::lrint(100 * c[1]));
  s.Blue = static_cast<int>(std::lrint(100 * c[2]));
  const auto out = test::Processed(s, picture).Pixel(10, 10);
  EXPECT_NEAR(out.r, out.g, 2);
  EXPECT_NEAR(out.g, out.b, 2);
}

TEST(SkinBalance, CorrectionsSumToZeroAndMoveTowardsTheReference) {
  const auto c = SkinBalance(Standard(), 230, 140, 120);
  // Skin corrections move the channels against one another without changing their sum, even for
  // black input.
  EXPECT_NEAR(c[0] + c[1] + c[2], 0.0, 1e-12);
  EXPECT_LT(c[0], c[2]) << "too red a face: red goes down relative to blue";
  const auto zero = SkinBalance(Standard(), 0, 0, 0);
  EXPECT_NEAR(zero[0] + zero[1] + zero[2], 0.0, 1e-12);
}

TEST(ReadOuts, ActiveGroupsOfNeutralAndSingleChanges) {
  TProcess e;
  e.LoadFromFilterSet(test::CompleteDefault());
  // With 0 every flag stays clear and the engine reports neutral. With 3, group 6 is raised and
  // the result is not neutral.
  std::array<bool, kActiveGroupCount> flags{};
  EXPECT_TRUE(ActiveGroups(e, 0, flags));
  for (bool f : flags) EXPECT_FALSE(f);
  EXPECT_FALSE(ActiveGroups(e, 3, flags));
  EXPECT_TRUE(flags[6]);

  // Each case lists the group indices that one change must raise, and an empty list means neutral.
  // Saturation[0] alone in mode 2 counts as neutral, Saturation[3] does not.
  struct Case { void (*change)(TProcessParams&); std::vector<int> set; };
  const Case cases[] = {
      {[](TProcessParams& p) { p.SharpStrength = 1; }, {7}},
      {[](TProcessParams& p) { p.CARed = 0.3f; }, {7, 10}},
      {[](TProcessParams& p) { p.Aperture = 0.5; }, {0, 9}},
      {[](TProcessParams& p) { p.FillLevel = 0.7f; }, {1, 9}},
      {[](TProcessParams& p) { p.Tonecontrol = true; }, {5, 9}},
      {[](TProcessParams& p) { p.SaturationMode = 2; p.Saturation[0] = 1.5; }, {}},
      {[](TProcessParams& p) { p.SaturationMode = 2; p.Saturation[3] = 1.5; }, {5, 9}},
      {[](TProcessParams& p) { p.NoiseStrength = 5; }, {12}},
  };
  // Each case gets a fresh engine, so changes do not pile up. The flags array is reused, so
  // ActiveGroups must write every entry, since all are checked.
  for (const auto& c : cases) {
    TProcess x;
    x.LoadFromFilterSet(test::CompleteDefault());
    c.change(x.Params());
    const bool neutral = ActiveGroups(x, 0, flags);
    EXPECT_EQ(neutral, c.set.empty());
    for (int i = 0; i < kActiveGroupCount; ++i)
      EXPECT_EQ(flags[size_t(i)], std::find(c.set.begin(), c.set.end(), i) != c.set.end()) << i;
  }
}

TEST(ReadOuts, CapturesForLinkedSliders) {
  TProcess e;
  e.LoadFromFilterSet(test::CompleteDefault());
  // The defaults give {5, 0.001, -5}. Once Red is 0.3, the first capture follows it and the other
  // two read 0.001.
  EXPECT_EQ(ColourCaptures(e), (std::array<double, 3>{5, 0.001, -5}));
  e.Params().Red = 0.3f;
  const auto c = ColourCaptures(e);
  EXPECT_NEAR(c[0], 0.3, 1e-6);
  EXPECT_EQ(c[1], 0.001);
  EXPECT_EQ(c[2], 0.001);
  EXPECT_EQ(SectorCapturesA(e), (std::array<double, 4>{30, 30, 100, 100}));
  EXPECT_EQ(SectorCapturesB(e), (std::array<double, 4>{40, 75, 100, 40}));
  e.Params().Saturation[6] = 1.5;
  EXPECT_EQ(SectorCapturesB(e), (std::array<double, 4>{0.0001, 0.5, 0.0001, 0.0001}));
  // A black level of 0 reads back as 0.0001, not zero.
  const auto blacks = LinearBlacks(e);
  EXPECT_EQ(blacks[0], 0.0001);
  e.Params().BlackG = 40;
  // 40/255 in the linear domain of the reset gradation (4.1 stops as a single, 4.0999999, damping
  // 0.5), worked in double precision by bisection on the display function of the gradation:
  // 0.0300830148 (0.0300830136 with exactly 4.1 stops).
  EXPECT_NEAR(LinearBlacks(e)[1], 0.0300830148, 1e-9);
}

TEST(ReadOuts, LumaCurveFollowsTheLastProcess) {
  TFilterSet s = test::CompleteDefault();
  s.Aperture = 10;
  Bitmap picture = test::AllValuesPicture(16, 16);
  TProcess e = test::LoadedEngine(s, picture);
  // LumaCurveAt reads the curve of the last Process run. With aperture 10, input 100 lands above
  // its own value and 0 stays at 0.
  e.Process(picture, picture.Bounds(), 10);
  EXPECT_GT(LumaCurveAt(e, 100), 100 / 255.0f);
  EXPECT_NEAR(LumaCurveAt(e, 0), 0.0f, 1e-6);
}

}  // namespace
}  // namespace kv
