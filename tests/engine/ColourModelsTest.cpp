/*
 * Checks the colour-model conversions. RGB to and from YCbCr, hue/chroma and HSL must round-trip
 * over a small grid, and a few known values must come out exactly. SetLuma must change luma while
 * scaling chroma, and ScaleSaturation must pull a colour towards grey at the same luma.
 */
#include "engine/ColourModels.h"

#include <gtest/gtest.h>

namespace kv {
namespace {

TEST(ColourModels, YCbCrRoundTripAndKnownValues) {
  const YCbCr red = RGBToYCbCr(1, 0, 0);
  // Pure red gives the BT.601 red weight 0.299 as luma and the largest Cr, 0.5.
  EXPECT_NEAR(red.y, 0.299f, 1e-6);
  EXPECT_NEAR(red.cr, 0.5f, 1e-6);
  for (float r : {0.0f, 0.2f, 0.9f})
    for (float g : {0.1f, 0.5f, 1.0f})
      for (float b : {0.0f, 0.7f}) {
        const YCbCr c = RGBToYCbCr(r, g, b);
        float rr, gg, bb;
        YCbCrToRGB(c.y, c.cb, c.cr, rr, gg, bb);
        EXPECT_NEAR(rr, r, 2e-5);
        EXPECT_NEAR(gg, g, 2e-5);
        EXPECT_NEAR(bb, b, 2e-5);
        const HueChroma hc = RGBToHueChroma(r, g, b);
        HueChromaToRGB(hc, rr, gg, bb);
        EXPECT_NEAR(rr, r, 1e-4);
        EXPECT_NEAR(gg, g, 1e-4);
        EXPECT_NEAR(bb, b, 1e-4);
        const Hsl hsl = RGBToHSL(r, g, b);
        HSLToRGB(hsl, rr, gg, bb);
        EXPECT_NEAR(rr, r, 1e-5);
        EXPECT_NEAR(gg, g, 1e-5);
        EXPECT_NEAR(bb, b, 1e-5);
      }
}

TEST(ColourModels, HslHues) {
  EXPECT_FLOAT_EQ(RGBToHSL(1, 0, 0).h, 0);
  EXPECT_FLOAT_EQ(RGBToHSL(0, 1, 0).h, 120);
  EXPECT_FLOAT_EQ(RGBToHSL(0, 0, 1).h, 240);
  // Full red with half blue lies 30 degrees short of a full turn.
  EXPECT_FLOAT_EQ(RGBToHSL(1, 0, 0.5f).h, 330);
  const Hsl grey = RGBToHSL(0.4f, 0.4f, 0.4f);
  EXPECT_EQ(grey.h, 0);
  EXPECT_EQ(grey.s, 0);
}

TEST(ColourModels, SetLumaKeepsHueAndScalesChroma) {
  float r = 0.6f, g = 0.3f, b = 0.2f;
  const YCbCr before = RGBToYCbCr(r, g, b);
  // Quadrupling luma doubles Cb and Cr, so chroma scales with the square root of the luma ratio.
  SetLuma(r, g, b, before.y * 4);
  const YCbCr after = RGBToYCbCr(r, g, b);
  EXPECT_NEAR(after.y, before.y * 4, 1e-5);
  EXPECT_NEAR(after.cb, before.cb * 2, 1e-5);
  EXPECT_NEAR(after.cr, before.cr * 2, 1e-5);
  // A negative target leaves r and g at exactly that value.
  SetLuma(r, g, b, -0.1f);
  EXPECT_NEAR(r, -0.1f, 1e-6);
  EXPECT_NEAR(g, -0.1f, 1e-6);
}

TEST(ScaleSaturation, FactorZeroGivesGreyWithTheSameLuma) {
  float r = 0.8f, g = 0.2f, b = 0.4f;
  const float y = Luma(r, g, b);
  // Factor 0 removes all chroma while keeping the luma computed before the call.
  ScaleSaturation(r, g, b, false, 0.0f);
  EXPECT_NEAR(r, y, 1e-6);
  EXPECT_NEAR(g, y, 1e-6);
  EXPECT_NEAR(b, y, 1e-6);
}

TEST(ScaleSaturation, ProtectPullsAnOverflowingChannelBackTowardsRange) {
  float r = 1.3f, g = 0.5f, b = 0.4f;
  float ur = r, ug = g, ub = b;
  ScaleSaturation(r, g, b, true, 1.0f);
  ScaleSaturation(ur, ug, ub, false, 1.0f);
  EXPECT_EQ(ur, 1.3f) << "unprotected leaves it";
  EXPECT_LT(r, 1.3f);
  EXPECT_GT(r, g);  // still red
}

}  // namespace
}  // namespace kv
