/*
 * Checks that CaptureFilterSet reads back from a loaded TProcess the set it was loaded with,
 * taking the black-and-white mix and toning rows from the caller. It also checks that
 * RenderFilterSet gives the same bytes as the test helper's engine run, and that fields not marked
 * present render as their defaults. Finally it checks that BlendByStrength mixes two bitmaps byte
 * by byte by a percentage, keeping the original at strengths of zero or below.
 */
#include "engine/FilterSetRender.h"

#include <gtest/gtest.h>

#include "EngineTestUtil.h"
#include "filter/FilterFields.h"

namespace kv {
namespace {

// Almost every group of fields gets a value away from its default, so a field the capture misses
// or reads back changed makes the comparison with s fail.
TEST(CaptureFilterSet, GivesBackTheSetTheEngineWasLoadedWith) {
  TFilterSet s = test::CompleteDefault();
  s.Aperture = 8; s.Saturation = 20; s.SaturationB = -35; s.Gradation = 45; s.GradLightsDamp = 3;
  s.BlackR = 6; s.Red = 10; s.Blue = -10; s.Mids = 118; s.Balance = -13; s.Threshold = 200;
  s.LocalContStrength = 33; s.LocContPosition = 99; s.LocContWidth = 17; s.ContAdjustment = 7;
  s.SpHue = 33; s.SpSat = 140; s.SpLight = -20; s.SpTrans = -12; s.SpWidth = 50;
  s.FillLight = 70; s.FillLevel = 40; s.FillResolution = 150; s.LightsExposure = -30;
  s.SharpStrength = 12; s.SharpRadius = 14; s.SmoothStrength = 3; s.CARed = -7; s.CABlue = 4;
  s.MixIndex = 1; s.MixRed = 500; s.MixGreen = 300; s.MixBlue = 200; s.MixStrength = 1200;
  s.ToneIndex = 1; s.ToneBlackHue = 35; s.ToneWhiteHue = 60; s.ToneBlackSat = 15; s.ToneWhiteSat = 3;
  s.VignettingStrength = -125; s.VignettingProfile = 31; s.ClarityStrength = 45; s.SaturationMode = 3;
  s.FrameWidth2 = 37; s.FrameTransp2 = 20; s.FrameExtendRatio = 1.5f; s.NoiseStrength = 30; s.NoiseRad = 22;
  s.TextString = "Hallo"; s.TextAnkor = 13; s.VertFilterY2 = 40;
  TProcess e;
  e.LoadFromFilterSet(s);
  TFilterSet captured = CaptureFilterSet(e, s.MixIndex, s.ToneIndex, s);
  EXPECT_EQ(captured, s);
  // The list rows come from the caller, not the engine.
  EXPECT_EQ(CaptureFilterSet(e, 4, 5).MixIndex, 4);
}

// With a table row chosen, the capture writes that row's weights into the plain fields. Mix row 3
// gives red 1 and green 0.4, stored times 1000 as 1000 and 400. Tone row 3 gives the sepia shadow
// hue 35 and saturation 15.
TEST(CaptureFilterSet, TableRowsCaptureTheirWeights) {
  TFilterSet s = test::CompleteDefault();
  s.MixIndex = 3;  // "Rot": 1, 0.4, 0
  s.ToneIndex = 3; // "Sepia"
  s.ToneStrength = 100;
  TProcess e;
  e.LoadFromFilterSet(s);
  const TFilterSet c = CaptureFilterSet(e, 3, 3);
  EXPECT_EQ(c.MixRed, 1000);
  EXPECT_EQ(c.MixGreen, 400);
  EXPECT_EQ(c.ToneBlackHue, 35);
  EXPECT_EQ(c.ToneBlackSat, 15);
}

TEST(RenderFilterSet, MatchesTheEngineAndKeepsTheSource) {
  TFilterSet s = test::CompleteDefault();
  s.Aperture = 10;
  s.Saturation = 30;
  const Bitmap source = test::AllValuesPicture(40, 40);
  Bitmap target;
  RenderFilterSet(target, source, s, TPictureInfo{}, true);
  EXPECT_EQ(target, test::Processed(s, source));
  // Only Aperture is marked present, so the Saturation of 30 is left out. The render must equal a
  // complete default set that differs only in Aperture.
  TFilterSet partial = s;
  partial.Present.fill(false);
  partial.Present[ffAperture] = true;
  Bitmap brighter;
  RenderFilterSet(brighter, source, partial, TPictureInfo{}, false);
  TFilterSet onlyAperture = test::CompleteDefault();
  onlyAperture.Aperture = 10;
  EXPECT_EQ(brighter, test::Processed(onlyAperture, source));
}

TEST(BlendByStrength, BlendsBytewise) {
  const Bitmap original = test::Uniform(3, 2, 100, 0, 255);
  const Bitmap processed = test::Uniform(3, 2, 200, 255, 0);
  Bitmap target;
  BlendByStrength(target, processed, original, 0);
  EXPECT_EQ(target, original);
  BlendByStrength(target, processed, original, 100);
  EXPECT_EQ(target, processed);
  // At 50 per cent, red is (200 + 100) / 2 = 150; green (255 + 0) / 2 and blue (0 + 255) / 2 are
  // both 127.5.
  BlendByStrength(target, processed, original, 50);
  EXPECT_EQ(target.Pixel(2, 1), (Bitmap::Rgb{150, 128, 128}));  // 127.5 rounds to even
  BlendByStrength(target, processed, original, -20);
  EXPECT_EQ(target, original);
}

}  // namespace
}  // namespace kv
