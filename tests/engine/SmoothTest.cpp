#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

#include "base/Parallel.h"
#include "engine/ColourModels.h"
#include "engine/Process.h"
#include "engine/Smooth.h"

namespace kv {
namespace {

Bitmap Filled(int w, int h, uint8_t r, uint8_t g, uint8_t b) {
  Bitmap bm(w, h);
  bm.Fill(r, g, b);
  return bm;
}

// A shallow gradient with banding steps, the case the gradient smoothing is for.
Bitmap Banded(int w, int h) {
  Bitmap b(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint8_t v = static_cast<uint8_t>(80 + (x / 40) * 2);
      b.SetPixel(x, y, v, static_cast<uint8_t>(v + 10), static_cast<uint8_t>(v + 20));
    }
  return b;
}

float LumaAt(const Bitmap& b, int x, int y) {
  const auto p = b.Pixel(x, y);
  return Luma(p.r, p.g, p.b);
}

TEST(SurfaceSmoothing, UniformPictureIsUnchanged) {
  for (float z : {0.1f, 0.5f, 1.0f}) {
    const Bitmap original = Filled(30, 20, 120, 60, 200);
    Bitmap b = original;
    SmoothSurfaces(b, z);
    EXPECT_EQ(b, original) << z;
  }
}

TEST(SurfaceSmoothing, BrightSpeckIsPulledToTheBrightestNeighbour) {
  Bitmap b = Filled(9, 9, 100, 100, 100);
  b.SetPixel(3, 4, 110, 110, 110);  // brightest neighbour
  b.SetPixel(4, 4, 160, 150, 140);  // 50 luma steps above
  const float target = LumaAt(b, 3, 4);
  SmoothSurfaces(b, 0.1f);         // below 0.2: despeckle only
  EXPECT_NEAR(LumaAt(b, 4, 4), target, 1.0);
  EXPECT_EQ(b.Pixel(3, 4), (Bitmap::Rgb{110, 110, 110}));
  EXPECT_EQ(b.Pixel(0, 0), (Bitmap::Rgb{100, 100, 100}));
}

TEST(SurfaceSmoothing, BelowPointTwoOnlyDespeckles) {
  const Bitmap original = Banded(120, 20);
  Bitmap b = original;
  SmoothSurfaces(b, 0.19f);
  EXPECT_EQ(b, original);  // steps of 2 are no specks
  Bitmap c = original;
  SmoothSurfaces(c, 1.0f);
  EXPECT_NE(c, original);  // the filter smooths the steps
}

TEST(SurfaceSmoothing, NothingAtZeroAndSameBytesEveryTime) {
  const Bitmap original = Banded(100, 30);
  Bitmap b = original;
  SmoothSurfaces(b, 0);
  EXPECT_EQ(b, original);
  Bitmap x = original, y = original;
  SetThreadCount(1);
  SmoothSurfaces(x, 0.7f);
  SetThreadCount(0);
  SmoothSurfaces(y, 0.7f);
  EXPECT_EQ(x, y);
}

TEST(SmoothMaps, LevelCountFollowsTheDiagonal) {
  EXPECT_EQ(SmoothLevelCount(250, 190), 1);  // diagonal below 320
  EXPECT_EQ(SmoothLevelCount(640, 0), 2);    // 8 > 0.0125 * 640 > 4
  EXPECT_EQ(SmoothLevelCount(6000, 4000), 6);
}

TEST(SmoothMaps, PositionsOutsideThePartAreRangeErrors) {
  const Bitmap b = Banded(100, 60);
  TSmoothMaps maps(b, {10, 5, 90, 55}, 40);
  EXPECT_NO_THROW(maps.SetX(10));
  EXPECT_NO_THROW(maps.SetY(54));
  try {
    maps.SetX(90);
    FAIL();
  } catch (const std::out_of_range& e) {
    EXPECT_STREQ(e.what(), "x coordinate out of image part");
  }
  try {
    maps.SetY(4);
    FAIL();
  } catch (const std::out_of_range& e) {
    EXPECT_STREQ(e.what(), "y coordinate out of image part");
  }
}

TEST(SmoothMaps, UniformPartGivesItsColourAndNoContrast) {
  const Bitmap b = Filled(700, 500, 30, 120, 210);
  TSmoothMaps maps(b, b.Bounds(), 40);
  ASSERT_EQ(maps.LevelCount(), 3);
  maps.SetX(333);
  maps.SetY(222);
  for (int level = 0; level < maps.LevelCount(); ++level) {
    const auto c = maps.ColourAt(level);
    EXPECT_FLOAT_EQ(c[0], 30);
    EXPECT_FLOAT_EQ(c[1], 120);
    EXPECT_FLOAT_EQ(c[2], 210);
    EXPECT_FLOAT_EQ(maps.ContrastAt(level), 0);
  }
}

TEST(SmoothMaps, InterpolationTaps) {
  // shift 1: coordinate 4 -> p = 2, f = (0 + 0.5) / 2 - 0.5 = -0.25: neighbour 1 with 0.25
  const InterpolTap a = MakeInterpolTap(4, 1, 10);
  EXPECT_EQ(a.a, 2);
  EXPECT_EQ(a.b, 1);
  EXPECT_FLOAT_EQ(a.f, 0.25f);
  const InterpolTap b = MakeInterpolTap(5, 1, 10);
  EXPECT_EQ(b.a, 2);
  EXPECT_EQ(b.b, 3);
  EXPECT_FLOAT_EQ(b.f, 0.25f);
  const InterpolTap edge = MakeInterpolTap(19, 1, 10);
  EXPECT_EQ(edge.b, 9);  // limited to the picture
}

TEST(GradientSmoothing, UniformPictureMovesAtMostTheDither) {
  const Bitmap original = Filled(200, 150, 100, 140, 180);
  Bitmap b = original;
  SmoothGradients(b, 20, -1);
  long sum = 0;
  for (int y = 0; y < 150; ++y)
    for (int x = 0; x < 200; ++x) {
      const auto p = b.Pixel(x, y);
      ASSERT_LE(std::abs(p.r - 100), 1);
      ASSERT_LE(std::abs(p.g - 140), 1);
      ASSERT_LE(std::abs(p.b - 180), 1);
      sum += p.g - 140;
    }
  EXPECT_LT(std::abs(sum), 200 * 150 / 20);  // the dither has no bias
}

TEST(GradientSmoothing, SoftensBandingStepsAndIsRepeatable) {
  const Bitmap original = Banded(400, 100);
  Bitmap a = original, b = original;
  SetThreadCount(1);
  SmoothGradients(a, 30, -1);
  SetThreadCount(0);
  SmoothGradients(b, 30, -1);
  EXPECT_EQ(a, b);
  // Across a step (x = 199 | 200) the smoothed row has intermediate values.
  int between = 0;
  for (int x = 185; x < 215; ++x) {
    const int g = a.Pixel(x, 50).g;
    if (g > 90 + 8 && g < 90 + 10 + 0) ++between;
    EXPECT_GE(g, 90 + 8 - 1);
    EXPECT_LE(g, 90 + 10 + 1);
  }
  EXPECT_GT(between, 0);
}

TEST(GradientSmoothing, EdgesAreKept) {
  Bitmap b(200, 100);
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 200; ++x) b.SetPixel(x, y, x < 100 ? 20 : 230, x < 100 ? 20 : 230, x < 100 ? 20 : 230);
  SmoothGradients(b, 20, -1);
  EXPECT_LE(b.Pixel(98, 50).g, 21);
  EXPECT_GE(b.Pixel(101, 50).g, 229);
}

TEST(Smooth, NothingWithZeroParameters) {
  const Bitmap original = Banded(100, 50);
  TProcess e;
  e.Params().SmoothLimit = 0;
  e.Params().SmoothStrength = 0;
  Bitmap b = original;
  e.Smooth(b);
  EXPECT_EQ(b, original);
}

}  // namespace
}  // namespace kv
