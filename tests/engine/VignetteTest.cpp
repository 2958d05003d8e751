/*
 * Checks the vignette code at three depths: VignetteOffset turns a level from 0 to 63 into a
 * brightness offset for the lens, inverted and graduated modes; VignetteGeometry turns pixel
 * positions into such levels, from the optical centre, from a moved centre or from the rows of a
 * graduated band; and a full filter run on flat bitmaps shows which regions change. Each test
 * builds its own parameters, so no state passes between tests.
 */
#include "engine/Vignette.h"

#include <gtest/gtest.h>

#include <cmath>

#include "EngineTestUtil.h"

namespace kv {
namespace {

TEST(VignetteOffset, WorkedValues) {
  VignetteParams lens;
  lens.strength = 1.0f;
  lens.profile = 2.5f;
  // cos 1.57 = 0.0007963, so (1 - 0.0007963)^2.5 = 0.9980104.
  EXPECT_NEAR(VignetteOffset(lens, 63), 0.9980104, 1e-7);
  // The equality check rather than a tolerance insists that level 0 gives exactly no offset.
  EXPECT_EQ(VignetteOffset(lens, 0), 0.0);

  VignetteParams inverted = lens;
  inverted.invert = true;
  inverted.profile = 3.5f;  // f = 0.5
  // Inverted, the full offset sits at level 0 instead of at 63.
  EXPECT_NEAR(VignetteOffset(inverted, 0), 1.0, 1e-12);
  EXPECT_EQ(VignetteOffset(inverted, 32), 0.0);  // beyond half the radius
  // Level 31 is just inside half of 63, so a positive offset here pins the cut-off between 31 and
  // 32.
  EXPECT_GT(VignetteOffset(inverted, 31), 0.0);

  VignetteParams graduated;
  graduated.vertical = true;
  // A negative strength carries its sign through: the offset reaches -2 at level 63 and is zero at
  // level 0.
  graduated.strength = -2.0f;
  EXPECT_NEAR(VignetteOffset(graduated, 63), -2.0, 1e-12);
  EXPECT_EQ(VignetteOffset(graduated, 0), 0.0);
}

TEST(VignetteGeometry, GraduatedUpperBandAndLevelsHeldAt63) {
  VignetteParams p;
  p.vertical = true;
  p.strength = -1.0f;
  // With a default centre on a 100 x 100 picture, the band runs from level 63 on the top row down
  // to level 0 on the middle row, so row 25, halfway, gives 31.5.
  const VignetteGeometry g(p, OpticalCentre{}, 100, 100);
  EXPECT_EQ(g.Level(0, 0), 63.0f);
  EXPECT_EQ(g.Level(0, 50), 0.0f);
  EXPECT_EQ(g.Level(0, 99), 0.0f);
  EXPECT_NEAR(g.Level(0, 25), 31.5f, 1e-5);

  p.vertY1 = 0.2f;  // from a filter file: rows above y1 lie beyond level 63
  const VignetteGeometry held(p, OpticalCentre{}, 100, 100);
  // Row 5 lies above y1 = 0.2, that is row 20 of 100, so its level stays at 63 rather than rising
  // past it.
  EXPECT_EQ(held.Level(0, 5), 63.0f);
}

TEST(VignetteGeometry, LensCorrectionUsesTheOpticalCentre) {
  VignetteParams p;
  p.strength = 1.0f;
  // Centre (30, 20) with radius 36: the level is 0 at the centre and reaches 63 one radius to its
  // right.
  const OpticalCentre c{30, 20, 36.0};
  const VignetteGeometry g(p, c, 200, 100);
  EXPECT_EQ(g.Level(30, 20), 0.0f);
  EXPECT_NEAR(g.Level(30 + 36, 20), 63.0f, 1e-4);
  EXPECT_EQ(g.Level(199, 99), 63.0f) << "corners beyond the radius are held";
}

TEST(VignetteGeometry, MovedCentreIsZeroThereAndFullAtTheRadius) {
  VignetteParams p;
  p.strength = -1.0f;
  p.dislocated = true;
  p.centreNewX = 0.25f;
  p.centreNewY = 0.5f;
  // The centre moves to a quarter of the width and half the height, pixel (25, 50); the second
  // check asks for a point at x = 121, outside the 100-pixel-wide picture, so Level must accept
  // coordinates beyond the bitmap.
  const VignetteGeometry g(p, OpticalCentre{}, 100, 100);
  EXPECT_EQ(g.Level(25, 50), 0.0f);
  EXPECT_NEAR(g.Level(50 + 71, 50), 63.0f, 1.0f);
}

TEST(Vignette, LensCorrectionBrightensCornersAndNotTheCentre) {
  TFilterSet s = test::CompleteDefault();
  s.VignettingStrength = 100;
  // The odd size 101 x 61 gives an exact centre pixel (50, 30), which must come out unchanged.
  Bitmap picture(101, 61);
  picture.Fill(100, 100, 100);
  const Bitmap out = test::Processed(s, picture);
  EXPECT_EQ(out.Pixel(50, 30), picture.Pixel(50, 30));
  // Brightening grows outward: the corner goes above 150 and also above the pixel halfway to the
  // centre.
  EXPECT_GT(out.Pixel(0, 0).g, 150);
  EXPECT_GT(out.Pixel(0, 0).g, out.Pixel(25, 15).g);
}

TEST(Vignette, GraduatedFilterDarkensTheSkyOnly) {
  TFilterSet s = test::CompleteDefault();
  s.VignettingVert = true;
  s.VignettingStrength = -100;
  Bitmap picture(10, 100);
  picture.Fill(180, 180, 180);
  // On a 10 x 100 picture only the upper part darkens: row 0 falls below 120, row 60 is untouched
  // and row 10 ends darker than row 40.
  const Bitmap out = test::Processed(s, picture);
  EXPECT_LT(out.Pixel(5, 0).g, 120);
  EXPECT_EQ(out.Pixel(5, 60), picture.Pixel(5, 60));
  EXPECT_LT(out.Pixel(5, 10).g, out.Pixel(5, 40).g);
}

}  // namespace
}  // namespace kv
