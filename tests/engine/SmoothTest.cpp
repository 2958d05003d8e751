/*
 * Checks the surface smoothing and the gradient smoothing on whole pictures, and the TSmoothMaps
 * pyramid that the gradient smoothing reads its colours and contrasts from. The maps are tested
 * alone for level count, part bounds, per-level colour and contrast, and interpolation taps. A
 * pixel-by-pixel form of the gradient smoothing, walking the maps in reading order, fixes which
 * pixels are smoothed and which dither entries each one takes. Every result must stay the same for
 * any thread count and match recorded hashes.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

#include "base/Parallel.h"
#include "engine/ColourModels.h"
#include "engine/Process.h"
#include "engine/Smooth.h"
#include "tests/common/PinnedBytes.h"
#include "tests/common/ThreadCounts.h"
#include "EngineTestUtil.h"

namespace kv {
namespace {

using test::Uniform;

// A shallow gradient with banding steps, the case the gradient smoothing is for.
Bitmap Banded(int w, int h) {
  // Red is 80 plus 2 for each 40 columns, with green 10 and blue 20 above it, so columns 199 and
  // 200 have green 98 and 100.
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
    const Bitmap original = Uniform(30, 20, 120, 60, 200);
    Bitmap b = original;
    SmoothSurfaces(b, z);
    EXPECT_EQ(b, original) << z;
  }
}

TEST(SurfaceSmoothing, BrightSpeckIsPulledToTheBrightestNeighbour) {
  Bitmap b = Uniform(9, 9, 100, 100, 100);
  b.SetPixel(3, 4, 110, 110, 110);  // brightest neighbour
  b.SetPixel(4, 4, 160, 150, 140);  // 50 luma steps above
  const float target = LumaAt(b, 3, 4);
  SmoothSurfaces(b, 0.1f);         // below 0.2: despeckle only
  // The speck's luma ends within 1 of its neighbour's, while that neighbour and the rest of the
  // picture keep their bytes.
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

TEST(SurfaceSmoothing, SameBytesForAnyThreadCount) {
  const Bitmap original = Banded(100, 30);
  test::ExpectSameForAnyThreadCount([&] {
    Bitmap x = original;
    SmoothSurfaces(x, 0.7f);
    return x;
  });
}

TEST(SmoothMaps, LevelCountFollowsTheDiagonal) {
  EXPECT_EQ(SmoothLevelCount(250, 190), 1);  // diagonal below 320
  EXPECT_EQ(SmoothLevelCount(640, 0), 2);    // 8 > 0.0125 * 640 > 4
  // A 6000 by 4000 picture, with a diagonal of about 7211, has six levels.
  EXPECT_EQ(SmoothLevelCount(6000, 4000), 6);
}

TEST(SmoothMaps, PositionsOutsideThePartAreRangeErrors) {
  const Bitmap b = Banded(100, 60);
  // The part's left edge 10 and row 54 lie inside it, while its right edge 90 and row 4, above its
  // top 5, do not.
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
  const Bitmap b = Uniform(700, 500, 30, 120, 210);
  TSmoothMaps maps(b, b.Bounds(), 40);
  // A 700 by 500 picture gets three levels; on a uniform part every level holds the picture's
  // colour and no contrast.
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
  // Coordinate 5 gives p = 2 and f = (1 + 0.5) / 2 - 0.5 = 0.25 toward neighbour 3.
  const InterpolTap b = MakeInterpolTap(5, 1, 10);
  EXPECT_EQ(b.a, 2);
  EXPECT_EQ(b.b, 3);
  EXPECT_FLOAT_EQ(b.f, 0.25f);
  // Coordinate 19 gives p = 9, the last of the 10 map values, so there is no neighbour 10 to take.
  const InterpolTap edge = MakeInterpolTap(19, 1, 10);
  EXPECT_EQ(edge.b, 9);  // limited to the picture
}

TEST(GradientSmoothing, UniformPictureMovesAtMostTheDither) {
  const Bitmap original = Uniform(200, 150, 100, 140, 180);
  Bitmap b = original;
  // Each channel may move only by the dither, at most 1; the green offsets summed over 30000
  // pixels must stay under 1500.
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
  test::ExpectSameForAnyThreadCount([&] {
    Bitmap a = original;
    SmoothGradients(a, 30, -1);
    return a;
  });
  Bitmap a = original;
  SmoothGradients(a, 30, -1);
  // Across a step (x = 199 | 200) the smoothed row has intermediate values.
  int between = 0;
  // Green steps from 98 to 100 at column 200; smoothed values must stay within 97 to 101, and at
  // least one must fall strictly between the two.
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
  // The 20 to 230 step must survive: pixels beside it stay within 1, the dither's reach.
  SmoothGradients(b, 20, -1);
  EXPECT_LE(b.Pixel(98, 50).g, 21);
  EXPECT_GE(b.Pixel(101, 50).g, 229);
}

// The gradient smoothing written out pixel by pixel in reading order, through the maps' own
// position interface: the dither index advances by 3 only at the pixels that are smoothed.
Bitmap SmoothGradientsInOrder(const Bitmap& source, int limit) {
  // The tolerance is 1 / (sqrt(tone clamped to 40..160 / 128) * limit). At tone 128 and limit 20
  // it is 0.05, so a luma gap under 20 gives d < 1. The gain is 1.5 for every tone.
  std::array<float, 256> t{}, g{};
  for (int v = 0; v < 256; ++v) {
    t[static_cast<size_t>(v)] = static_cast<float>(1 / (std::sqrt(std::clamp(v, 40, 160) / 128.0) * limit));
    g[static_cast<size_t>(v)] = 1.5f;
  }
  // The third argument is 600 / limit, with limit taken as at least 5; limit 20 gives 30.
  TSmoothMaps maps(source, source.Bounds(), static_cast<int>(std::lrint(600.0 / std::max(limit, 5))));
  const int count = maps.LevelCount();
  // The table fills 96603 entries from a fixed linear congruential sequence, scaled to about -1 to
  // 1. The index wraps at 96601 so index + 2 stays inside.
  std::vector<float> dither(96603);
  uint32_t seed = 0x217f9940u;
  for (float& d : dither) {
    seed = seed * 134775813u + 1u;
    d = static_cast<float>((seed / 4294967296.0 - 0.5) * 1.99999);
  }
  // Turns a contrast into a smoothness, capped at 1: contrast up to about 23 gives 1, and contrast
  // 255 gives 0.
  auto square = [](float c) { return std::min(1.0f, ((1 - c / 255) * 1.1f) * ((1 - c / 255) * 1.1f)); };
  Bitmap out = source;
  int index = 0;
  std::vector<float> w(static_cast<size_t>(count));
  for (int y = 0; y < source.Height(); ++y) {
    maps.SetY(y);
    // Each row starts from the coarsest level, so the first pixel's ++j does nothing.
    int j = count - 1;
    for (int x = 0; x < source.Width(); ++x) {
      maps.SetX(x);
      if (j < count - 1) ++j;
      float s = square(maps.ContrastAt(j));
      int k = j;
      for (int n = j - 1; n >= 0; --n) {
        float wn = (0.9f - s) * 1.3f;
        if (wn <= 0) break;
        if (wn >= 1) {
          wn = 1;
          j = n;
        }
        w[static_cast<size_t>(n)] = wn;
        k = n;
        s = (1 - wn) * s + wn * square(maps.ContrastAt(n));
      }
      std::array<float, 3> C = maps.ColourAt(j);
      for (int n = j - 1; n >= k; --n) {
        const std::array<float, 3> D = maps.ColourAt(n);
        for (size_t c = 0; c < 3; ++c) C[c] = C[c] * (1 - w[static_cast<size_t>(n)]) + w[static_cast<size_t>(n)] * D[c];
      }
      const auto p = source.Pixel(x, y);
      const float lc = Luma(C[0], C[1], C[2]);
      const size_t tone = static_cast<size_t>(std::clamp(static_cast<int>(std::lrint(lc)), 0, 255));
      const float d = std::fabs(Luma(p.r, p.g, p.b) - lc) * t[tone];
      // Pixels too far from the blended colour keep their source bytes and do not advance the
      // dither index.
      if (d >= 1) continue;
      const float ws = std::min(1.0f, (1 - d) * s * g[tone]);
      index = (index + 3) % 96601;
      const int channel[3] = {p.r, p.g, p.b};
      int v[3];
      // Red, green and blue add entries index, index + 1 and index + 2 before rounding and
      // clamping to a byte.
      for (int c = 0; c < 3; ++c)
        v[c] = std::clamp(static_cast<int>(std::lrint(channel[c] * (1 - ws) + ws * C[static_cast<size_t>(c)] +
                                                      dither[static_cast<size_t>(index + c)])),
                          0, 255);
      out.SetPixel(x, y, static_cast<uint8_t>(v[0]), static_cast<uint8_t>(v[1]), static_cast<uint8_t>(v[2]));
    }
  }
  return out;
}

TEST(GradientSmoothing, DitherFollowsTheSmoothedPixelsForAnyThreadCount) {
  // Banding with sharp bars across it: the bars' edges are left alone, the bands are smoothed;
  // taller than one work band of rows.
  Bitmap original = Banded(260, 300);
  for (int y = 0; y < 300; ++y)
    for (int x = 0; x < 260; ++x)
      if ((x / 13 + y / 29) % 7 == 0) original.SetPixel(x, y, 250, 250, 250);
  const Bitmap expected = SmoothGradientsInOrder(original, 20);
  int smoothed = 0, kept = 0;
  for (int y = 0; y < 300; ++y)
    for (int x = 0; x < 260; ++x) (expected.Pixel(x, y) == original.Pixel(x, y) ? kept : smoothed)++;
  // Both kinds of pixel must be frequent, or agreement with the reference would test little.
  ASSERT_GT(kept, 1000);
  ASSERT_GT(smoothed, 1000);
  test::ThreadCountScope scope;
  // Seven threads on two cores finish their rows out of order: the dither still follows the
  // reading order.
  for (const int threads : {1, 2, 3, 7}) {
    SCOPED_TRACE(threads);
    scope.Set(threads);
    Bitmap b = original;
    SmoothGradients(b, 20, -1);
    int differing = 0;
    for (int y = 0; y < 300; ++y)
      for (int x = 0; x < 260; ++x) differing += !(b.Pixel(x, y) == expected.Pixel(x, y));
    EXPECT_EQ(differing, 0);
  }
}

// ---- Pinned bytes -----------------------------------------------------------------------------
// The results on the pin picture, recorded from the straightforward forms of the stages; the
// larger picture has four pyramid levels, as photographs have more.

TEST(GradientSmoothing, PinnedBytes) {
  // For each case the input hash of PinPicture is checked first, then the output hash must equal
  // the pin on every thread count ExpectOnThreads runs.
  struct Case {
    int w, h, limit, emphasis;
    uint64_t pin;
  };
  const Case cases[] = {
      {301, 203, 20, -1, 0x79d225527c5c453d},   {301, 203, 5, 128, 0x2163920a77897ef5},
      {301, 203, 60, 30, 0xb4a85cf028974d00},   {301, 203, 1, 250, 0x263019d94e20b1c9},
      {1001, 803, 20, -1, 0x009ea57751eb18f9},  {1001, 803, 40, 100, 0x0322effbc7dc39b5},
  };
  test::PinCheck check;
  for (const Case& c : cases) {
    const Bitmap picture = test::PinPicture(c.w, c.h);
    check.Input(test::HashOf(picture));
    const std::string name = std::to_string(c.w) + "x" + std::to_string(c.h) + " limit " + std::to_string(c.limit) +
                             " emphasis " + std::to_string(c.emphasis);
    check.ExpectOnThreads(name, c.pin, [&] {
      Bitmap b = picture;
      SmoothGradients(b, c.limit, c.emphasis);
      return test::HashOf(b);
    });
  }
}

TEST(SurfaceSmoothing, PinnedBytes) {
  struct Case {
    int w, h;
    float strength;
    uint64_t pin;
  };
  // The strengths reach below 0.2, where only specks change, and up to 3; one picture is only 3
  // rows high.
  const Case cases[] = {
      {301, 203, 0.1f, 0x5affae4b1df86946}, {301, 203, 0.3f, 0x4556d3c182f16f47}, {301, 203, 0.5f, 0x4a07d72a7676996b},
      {301, 203, 1.0f, 0x1bb4d4572cc61679}, {301, 203, 3.0f, 0x37db799a49feef1f}, {67, 3, 1.0f, 0x40d6365c51f77c90},
  };
  test::PinCheck check;
  for (const Case& c : cases) {
    const Bitmap picture = test::PinPicture(c.w, c.h);
    check.Input(test::HashOf(picture));
    const std::string name = std::to_string(c.w) + "x" + std::to_string(c.h) + " strength " + std::to_string(c.strength);
    check.ExpectOnThreads(name, c.pin, [&] {
      Bitmap b = picture;
      SmoothSurfaces(b, c.strength);
      return test::HashOf(b);
    });
  }
}

}  // namespace
}  // namespace kv
