#include "geometry/Resample.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "base/Parallel.h"
#include "hwy/targets.h"
#include "tests/common/ThreadCounts.h"

namespace kv {
namespace {

Bitmap Gradient(int w, int h) {
  Bitmap b(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      b.SetPixel(x, y, static_cast<uint8_t>((x * 37 + y * 11) % 256), static_cast<uint8_t>((x * 5 + y * 53) % 256),
                 static_cast<uint8_t>((x * y) % 256));
  return b;
}

TEST(ReduceArea, AveragesInSquaredValues) {
  Bitmap src(2, 1);
  src.SetPixel(0, 0, 0, 0, 0);
  src.SetPixel(1, 0, 255, 255, 255);
  Bitmap dst(1, 1);
  ReduceArea(dst, src);
  EXPECT_EQ(dst.Pixel(0, 0), (Bitmap::Rgb{180, 180, 180}));
}

TEST(ReduceArea, ConstantPictureStaysConstantAtAnyRatio) {
  const int sizes[][4] = {{7, 5, 3, 2}, {100, 80, 33, 27}, {9, 9, 9, 9}, {10, 3, 1, 1}, {640, 480, 639, 479}};
  for (const auto& s : sizes) {
    Bitmap src(s[0], s[1]);
    src.Fill(200, 17, 99);
    Bitmap dst(s[2], s[3]);
    ReduceArea(dst, src);
    for (int y = 0; y < dst.Height(); ++y)
      for (int x = 0; x < dst.Width(); ++x)
        ASSERT_EQ(dst.Pixel(x, y), (Bitmap::Rgb{200, 17, 99})) << s[0] << "x" << s[1] << "->" << s[2] << "x" << s[3];
  }
}

TEST(ReduceArea, HalvingAveragesEachBlockOfFour) {
  const Bitmap src = Gradient(8, 6);
  Bitmap dst(4, 3);
  ReduceArea(dst, src);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) {
      double sum = 0;
      for (int dy = 0; dy < 2; ++dy)
        for (int dx = 0; dx < 2; ++dx) sum += std::pow(src.Pixel(2 * x + dx, 2 * y + dy).r, 2);
      EXPECT_NEAR(dst.Pixel(x, y).r, std::sqrt(sum / 4), 0.6) << x << "," << y;
    }
}

TEST(ReduceArea, ResultDoesNotDependOnThreadCount) {
  const Bitmap src = Gradient(301, 203);
  test::ExpectSameForAnyThreadCount([&] {
    Bitmap b(97, 61);
    ReduceArea(b, src);
    return b;
  });
}

// The streaming reducer takes rows in steps of any size, reads none of them again (rows it has
// taken are overwritten with noise before the next step) and still gives ReduceArea's bytes.
// Rows come one, a few, a vector's lanes' worth or all at a time; on every instruction set the
// build made, since many rows at a time are summed in vector lanes.
TEST(AreaReducer, GivesTheBytesOfReduceAreaAndReadsNoTakenRowAgain) {
  const struct {
    int sw, sh, dw, dh;
  } sizes[] = {
      {600, 400, 160, 107},  // a thumbnail
      {301, 203, 97, 61},    // no common factor
      {40, 1300, 5, 160},    // tall and narrow: many source rows per destination row
      {161, 161, 160, 160},  // nearly no reduction: every row split between two
      {50, 30, 50, 30},      // the same size
      {9, 7, 1, 1},
      {2, 41, 1, 5},         // the narrowest rows the lanes take
      {1, 37, 1, 4},
  };
  const int steps[] = {1, 7, 16, 1000};
  for (const int64_t target : hwy::SupportedAndGeneratedTargets()) {
    hwy::SetSupportedTargetsForTest(target);
    for (const auto& c : sizes)
      for (const int step : steps) {
        SCOPED_TRACE(std::to_string(c.sw) + "x" + std::to_string(c.sh) + " -> " + std::to_string(c.dw) + "x" +
                     std::to_string(c.dh) + " in steps of " + std::to_string(step) + " on " + hwy::TargetName(target));
        const Bitmap src = Gradient(c.sw, c.sh);
        Bitmap expected(c.dw, c.dh);
        ReduceArea(expected, src);
        Bitmap rows = src, streamed(c.dw, c.dh);
        AreaReducer reducer(streamed, c.sw, c.sh);
        for (int taken = 0; taken < c.sh;) {
          const int next = std::min(c.sh, taken + step);
          reducer.Take(rows, next);
          ASSERT_EQ(reducer.Taken(), next);
          for (int y = taken; y < next; ++y)
            for (int x = 0; x < c.sw; ++x) rows.SetPixel(x, y, uint8_t(x * 13 + y), uint8_t(255 - y), uint8_t(x ^ y));
          taken = next;
        }
        EXPECT_EQ(streamed, expected);
      }
  }
  hwy::SetSupportedTargetsForTest(0);
}

TEST(EnlargeLanczos, ConstantPictureStaysNearlyConstant) {
  Bitmap src(5, 4);
  src.Fill(120, 60, 240);
  Bitmap dst(23, 17);
  EnlargeLanczos(dst, src);
  for (int y = 0; y < dst.Height(); ++y)
    for (int x = 0; x < dst.Width(); ++x) {
      const auto p = dst.Pixel(x, y);
      ASSERT_NEAR(p.r, 120, 3);  // the kernel is not normalised: within 2 %
      ASSERT_NEAR(p.g, 60, 1);
      ASSERT_NEAR(p.b, 240, 5);
    }
}

TEST(EnlargeLanczos, OnePixelSourceDoesNotHang) {
  Bitmap src(1, 1);
  src.Fill(10, 20, 30);
  Bitmap dst(4, 3);
  EnlargeLanczos(dst, src);
  EXPECT_NEAR(dst.Pixel(3, 2).g, 20, 1);
  Bitmap row(1, 5), wide(3, 9);
  row.Fill(50, 50, 50);
  EnlargeLanczos(wide, row);
  EXPECT_NEAR(wide.Pixel(2, 8).r, 50, 1);
}

TEST(EnlargeLanczos, KeepsAnEdgeSharpAndInOrder) {
  Bitmap src(8, 1);
  for (int x = 0; x < 8; ++x) src.SetPixel(x, 0, x < 4 ? 0 : 255, 0, 0);
  Bitmap dst(32, 1);
  EnlargeLanczos(dst, src);
  EXPECT_LT(dst.Pixel(4, 0).r, 10);
  EXPECT_GT(dst.Pixel(24, 0).r, 245);
}

TEST(Resample, DivisorsOfOneLeaveTheBitmapUntouched) {
  Bitmap b = Gradient(13, 7);
  const Bitmap before = b;
  Resample(b, 1.0, 1.0);
  EXPECT_EQ(b, before);
}

TEST(Resample, SizesFollowOrientation) {
  struct Case { int w, h; double d, c; int ew, eh; };
  const Case cases[] = {
      {400, 300, 1.0, 2.0, 200, 150},   // landscape halved
      {300, 400, 1.0, 2.0, 150, 200},   // portrait halved
      {400, 300, 1.5, 1.0, 400, 200},   // landscape: the shorter side (height) also by d
      {300, 400, 1.5, 1.0, 200, 400},   // portrait: the shorter side (width) also by d
      {100, 80, 1.0, 0.5, 200, 160},    // enlarge
  };
  for (const auto& c : cases) {
    Bitmap b(c.w, c.h);
    Resample(b, c.d, c.c);
    EXPECT_EQ(b.Width(), c.ew) << c.w << "x" << c.h;
    EXPECT_EQ(b.Height(), c.eh) << c.w << "x" << c.h;
  }
}

TEST(CubicWeights, CellsHoldTheSumOfTheirWeights) {
  for (int i = 0; i < kCubicSteps; i += 7)
    for (int j = 0; j < kCubicSteps; j += 5) {
      const auto& cell = CubicWeights(i, j);
      float sum = 0;
      for (int k = 1; k <= 16; ++k) sum += cell[static_cast<size_t>(k)];
      EXPECT_FLOAT_EQ(cell[0], sum);
    }
  // Radial: the weight depends only on the distance, so cell (i, j) mirrors cell (j, i).
  EXPECT_FLOAT_EQ(CubicWeights(3, 40)[1 + 1 * 4 + 2], CubicWeights(40, 3)[1 + 2 * 4 + 1]);
  EXPECT_FLOAT_EQ(CubicKernel(0), 1.0f);
  EXPECT_FLOAT_EQ(CubicKernel(2), 0.0f);
  EXPECT_NEAR(CubicKernel(1.0f), 0.0f, 1e-6);
}

TEST(InterpolateCubic, InsideOnlyWhereTheNeighbourhoodFits) {
  Bitmap b(5, 5);
  b.Fill(77, 88, 99);
  EXPECT_TRUE(InterpolateCubic(b, 1.5f, 1.5f).has_value());
  EXPECT_FALSE(InterpolateCubic(b, 2.0f, 1.5f).has_value());
  EXPECT_FALSE(InterpolateCubic(b, 0.5f, 1.5f).has_value());
  EXPECT_FALSE(InterpolateCubic(b, NAN, 1.5f).has_value());
  EXPECT_FALSE(InterpolateCubic(b, 1.5f, -1e30f).has_value());
}

TEST(InterpolateCubic, ReproducesAConstantPictureExactly) {
  Bitmap b(9, 9);
  b.Fill(77, 88, 99);
  for (float x = 1.0f; x < 6.0f; x += 0.37f)
    for (float y = 1.0f; y < 6.0f; y += 0.41f) {
      const auto p = InterpolateCubic(b, x, y);
      ASSERT_TRUE(p.has_value());
      EXPECT_EQ(*p, (Bitmap::Rgb{77, 88, 99}));
    }
}

TEST(InterpolateCubic, AtAPixelCornerFavoursThatPixel) {
  Bitmap b(8, 8);
  b.Fill(0, 0, 0);
  b.SetPixel(3, 3, 255, 255, 255);
  const auto p = InterpolateCubic(b, 3.0f, 3.0f);
  ASSERT_TRUE(p.has_value());
  EXPECT_GT(p->r, 200);
}

}  // namespace
}  // namespace kv
