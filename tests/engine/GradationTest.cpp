/*
 * Checks the Gradation curve pair ToLinear/FromLinear against worked values, fixed ends, strict
 * rise and round trips over a grid of gradations and dampings. It also covers the damping clamp,
 * the reset value for a zero gradation, the highlight balance band, ContrastCurve and
 * ExposureGain. Each check builds a fresh Gradation and calls Set before converting.
 */
#include "engine/Gradation.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kv {
namespace {

TEST(Gradation, WorkedValues) {
  struct Case { float g, d; double x, linear; };
  // With no damping the expected value is (2^(g x) - 1) / (2^g - 1): for g = 5, x = 0.5 that is
  // (5.657 - 1) / 31 = 0.1502, and for x = 0.25 it is (2.378 - 1) / 31 = 0.0445.
  const Case cases[] = {
      {5.0f, 0.0f, 0.5, (std::pow(2.0, 2.5) - 1.0) / 31.0},
      {5.0f, 1.0f, 0.5, 0.1045},
      {5.0f, 1.0f, 0.25, 0.0333},
      {5.0f, 0.0f, 0.25, 0.0445},
      {4.1f, 0.5f, 0.5, 0.1594},
  };
  for (const auto& c : cases) {
    Gradation grad;
    grad.Set(c.g, c.d);
    EXPECT_NEAR(grad.ToLinear(c.x), c.linear, 5e-5) << c.g << " " << c.d << " " << c.x;
    // FromLinear must undo ToLinear to 1e-12, far tighter than the 5e-5 allowed for the tabled
    // values.
    EXPECT_NEAR(grad.FromLinear(grad.ToLinear(c.x)), c.x, 1e-12);
  }
}

TEST(Gradation, EndsAreFixedAndTheDampedPairIsConsistent) {
  for (float d : {0.0f, 0.25f, 0.5f, 1.0f}) {
    for (float g : {2.0f, 4.1f, 8.0f}) {
      Gradation grad;
      grad.Set(g, d);
      EXPECT_NEAR(grad.ToLinear(0.0), 0.0, 1e-15);
      EXPECT_NEAR(grad.ToLinear(1.0), 1.0, 1e-12);
      EXPECT_NEAR(grad.FromLinear(1.0), 1.0, 1e-12);
      // Starts below 0 so that the first sample, ToLinear(0) = 0, still counts as rising.
      double previous = -1;
      for (int i = 0; i <= 300; ++i) {
        const double x = i / 255.0;  // beyond 1 the relation continues undamped
        const double y = grad.ToLinear(x);
        EXPECT_GT(y, previous);
        EXPECT_NEAR(grad.FromLinear(y), x, 1e-9) << "g " << g << " d " << d << " x " << x;
        previous = y;
      }
    }
  }
}

TEST(Gradation, NoDampingEqualsThePlainPair) {
  Gradation grad;
  grad.Set(4.1f, 0.0f);
  for (double x : {0.1, 0.3, 0.77, 0.99})
    EXPECT_NEAR(grad.ToLinear(x), grad.ToLinearPlain(x), 1e-12);
}

TEST(Gradation, DampingIsClampedAndZeroGradationTakesTheResetValue) {
  Gradation grad;
  // A damping of 3 lies above the range and is held at 1.
  grad.Set(4.1f, 3.0f);
  EXPECT_EQ(grad.LightsDamp(), 1.0f);
  // A gradation of 0 is replaced by 4.1, so the curve must match one set to 4.1 directly.
  grad.Set(0.0f, 0.5f);
  EXPECT_EQ(grad.GradationValue(), 4.1f);
  Gradation reference;
  reference.Set(4.1f, 0.5f);
  EXPECT_EQ(grad.ToLinear(0.5), reference.ToLinear(0.5));
  grad.Set(-3.0f, 0.5f);
  EXPECT_TRUE(std::isfinite(grad.ToLinear(0.5)));
}

TEST(Gradation, HighlightBalanceLeavesValuesBelowTheBand) {
  Gradation grad;
  grad.Set(4.1f, 0.5f);
  // Threshold 255: every value up to 243/255 (undamped display value) passes unchanged.
  for (int i = 0; i <= 243; ++i) {
    const double q = grad.ToLinearPlain(i / 255.0);
    EXPECT_EQ(grad.HighlightBalance(1.0, q, 0.6, 255), q) << i;
  }
  // Above the threshold a positive balance spreads, a negative one compresses.
  const double q = grad.ToLinearPlain(230 / 255.0);
  EXPECT_GT(grad.HighlightBalance(1.0, q, 0.5, 196), q);
  EXPECT_LT(grad.HighlightBalance(1.0, q, -0.5, 196), q);
}

TEST(ContrastCurve, WorkedValue) {
  EXPECT_NEAR(ContrastCurve(0.5, 1, 0.5, 0.5), 0.5, 1e-7);
  EXPECT_NEAR(ContrastCurve(0.75, 1, 0.5, 0.5), 0.824, 5e-4);
  EXPECT_NEAR(ContrastCurve(0.0, 2, 0.3, 0.2), 0.0, 1e-7);
  EXPECT_NEAR(ContrastCurve(1.0, 2, 0.3, 0.2), 1.0, 1e-7);
}

TEST(ExposureGain, OneUnitIsOneAndAHalfStops) {
  EXPECT_DOUBLE_EQ(ExposureGain(0), 1.0);
  // The gain is 2^(1.5 u): 2/3 gives 2^1 = 2, and 0.4 gives 2^0.6.
  EXPECT_DOUBLE_EQ(ExposureGain(2.0 / 3.0), 2.0);
  EXPECT_NEAR(ExposureGain(0.4), std::pow(2.0, 0.6), 1e-15);
}

}  // namespace
}  // namespace kv
