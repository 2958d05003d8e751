#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include <hwy/targets.h>

#include "base/Parallel.h"
#include "engine/Grain.h"
#include "engine/GrainRows.h"
#include "engine/Process.h"
#include "tests/common/ThreadCounts.h"

namespace kv {
namespace {

Bitmap Grey(int w, int h, uint8_t v) {
  Bitmap b(w, h);
  b.Fill(v, v, v);
  return b;
}

TProcess GrainEngine(double strength, double rad) {
  TProcess e;
  e.Params().NoiseStrength = strength;
  e.Params().NoiseRad = rad;
  return e;
}

TEST(Grain, GeneratorFollowsTheFormula) {
  GrainRandom r(1);
  EXPECT_DOUBLE_EQ(r.Next(), (1u * 134775813u + 1u) / 4294967296.0);
}

TEST(Grain, TileIsCentredAndDeterministic) {
  const Plane8 a = MakeGrainTile(1.3), b = MakeGrainTile(1.3);
  ASSERT_EQ(a.width, kGrainTileSize);
  ASSERT_EQ(a.height, kGrainTileSize);
  EXPECT_EQ(a, b);
  double sum = 0;
  for (uint8_t v : a.values) sum += v;
  EXPECT_NEAR(sum / double(a.values.size()), 127.0, 1.0);
}

TEST(Grain, GeometryShrinksTheTileForSmallPictures) {
  const GrainGeometry full = GrainGeometryFor(1.8, 1.0, 6000, 4000);
  // The diagonal of 6000 x 4000 is 7211.10; 1.8 x 7211.10 / 10000 = 1.29800.
  EXPECT_NEAR(full.radius, 1.29800, 1e-5);
  EXPECT_EQ(full.scale, 1.0);
  const GrainGeometry small = GrainGeometryFor(1.8, 1.0, 600, 400);
  EXPECT_EQ(small.radius, 0.8);
  // 600 x 400 would give the radius 0.12980, below the smallest 0.8: the tile is made at 0.8 and
  // scaled by 0.1298 / 0.8 on a grid of 1/997, trunc(161.76) / 997.
  EXPECT_DOUBLE_EQ(small.scale, 161.0 / 997);
  // After a crop that halved the diagonal, NoiseScale 2 keeps the grain as large.
  const GrainGeometry cropped = GrainGeometryFor(1.8, 2.0, 3000, 2000);
  EXPECT_NEAR(cropped.radius, full.radius, 1e-12);
}

TEST(Grain, DeterministicAndIndependentOfThreads) {
  test::ExpectSameForAnyThreadCount([] {
    Bitmap b = Grey(300, 200, 110);
    TProcess engine = GrainEngine(40, 1.8);
    engine.AddGrain(b, b.Bounds());
    return b;
  });
  Bitmap a = Grey(300, 200, 110);
  GrainEngine(40, 1.8).AddGrain(a, a.Bounds());
  EXPECT_NE(a, Grey(300, 200, 110));
}

TEST(Grain, CacheKeysDecideRebuilds) {
  TProcess e = GrainEngine(40, 1.8);
  Bitmap a = Grey(300, 200, 110);
  e.AddGrain(a, a.Bounds());
  EXPECT_EQ(e.GrainBuilds(), 1);
  const double radius = e.GrainCache().radius, scale = e.GrainCache().scale;
  e.AddGrain(a, a.Bounds());
  EXPECT_EQ(e.GrainBuilds(), 1);  // same radius and scale: the tile is reused
  e.Params().NoiseStrength = 80;
  e.AddGrain(a, a.Bounds());
  EXPECT_EQ(e.GrainBuilds(), 1);  // the strength is not a key
  e.Params().NoiseRad = 2.5;
  e.AddGrain(a, a.Bounds());
  EXPECT_EQ(e.GrainBuilds(), 2);
  EXPECT_NE(e.GrainCache().radius * e.GrainCache().scale, radius * scale);
  e.ResetCaches();
  EXPECT_TRUE(e.GrainCache().Empty());
  EXPECT_EQ(e.GrainCache().radius, 0.0);
  EXPECT_EQ(e.GrainCache().scale, 1.0);
  EXPECT_EQ(e.Params().NoiseScale, 1.0);
}

TEST(Grain, SmallPictureGetsAShrunkTile) {
  TProcess e = GrainEngine(40, 1.8);
  Bitmap a = Grey(600, 400, 110);
  e.AddGrain(a, a.Bounds());
  const int m = static_cast<int>(std::trunc(997 * e.GrainCache().scale));
  EXPECT_LT(m, 997);
  EXPECT_EQ(e.GrainCache().tile.width, m);
  EXPECT_EQ(e.GrainCache().tile.height, m);
}

// The one-pixel formula of the grain, kept here as the reference for the vector form.
void GrainByOnePixel(Bitmap& b, const Rect& r, const Plane8& tile, double strength) {
  std::array<float, 256> weight{};
  for (int v = 0; v < 256; ++v)
    weight[static_cast<size_t>(v)] = static_cast<float>(std::exp(-(v - 110.0) * (v - 110.0) / 14400.0) * strength /
                                                        127.0 * std::sqrt(v / 128.0));
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x) {
      uint8_t* px = b.Row(y) + 3 * x;
      const float B = px[0], G = px[1], R = px[2];
      const float Y = 0.299f * R + 0.587f * G + 0.114f * B;
      const float cb = -0.168736f * R - 0.331264f * G + 0.5f * B;
      const float cr = 0.5f * R - 0.418688f * G - 0.081312f * B;
      const float t = tile.Row(y % tile.height)[x % tile.width];
      const float yNew = Y + weight[static_cast<size_t>(std::nearbyint(Y))] * (t - 127.0f);
      const float k = yNew <= 0 ? 0.0f : Y > 0 ? std::sqrt(yNew / Y) : 1.0f;
      auto byte = [](float v) { return static_cast<uint8_t>(!(v > 0) ? 0 : v >= 255 ? 255 : std::nearbyint(v)); };
      px[2] = byte(yNew + 1.402f * cr * k);
      px[1] = byte(yNew - (0.344136f * cb + 0.714136f * cr) * k);
      px[0] = byte(yNew + 1.772f * cb * k);
    }
}

// Every colour, odd widths and an odd left edge (so that rows end in a part of a vector), weak
// to overwhelming strengths that push the luma below 0 and above 255, on every instruction set
// the build made.
TEST(Grain, EveryPixelFollowsTheOnePixelFormulaOnEveryInstructionSet) {
  Bitmap colours(261, 259);
  for (int y = 0; y < colours.Height(); ++y)
    for (int x = 0; x < colours.Width(); ++x)
      colours.SetPixel(x, y, static_cast<uint8_t>(x), static_cast<uint8_t>(y), static_cast<uint8_t>((x * 7 + y * 13) & 255));
  const std::vector<int64_t> targets = hwy::SupportedAndGeneratedTargets();
  ASSERT_FALSE(targets.empty());
  for (const int64_t target : targets) {
    hwy::SetSupportedTargetsForTest(target);
    for (const double strength : {5.0, 60.0, 255.0}) {
      for (const Rect r : {colours.Bounds(), Rect{3, 1, 250, 200}}) {
        TProcess e = GrainEngine(strength, 1.8);
        Bitmap fast = colours;
        e.AddGrain(fast, r);
        Bitmap expected = colours;
        GrainByOnePixel(expected, r, e.GrainCache().tile, strength);
        EXPECT_EQ(fast, expected) << hwy::TargetName(target) << ", strength " << strength << ", left " << r.left;
      }
    }
  }
  hwy::SetSupportedTargetsForTest(0);
}

// The tile's blur in lanes against its one-value form: rows that end in a part of a vector,
// products of floats and of doubles, and values that round from a half (to even), below 0 and
// above 255, on every instruction set the build made.
TEST(Grain, TileBlurRowsFollowTheOneValueFormOnEveryInstructionSet) {
  const std::vector<double> halves = {2.5, 3.5, -0.5, -1.5, 0.49999999999999994, -127.5, 127.5, 128.5, -200, 300};
  GrainRandom random(7);
  for (const int64_t target : hwy::SupportedAndGeneratedTargets()) {
    hwy::SetSupportedTargetsForTest(target);
    for (const size_t n : {size_t{1}, size_t{7}, size_t{31}, size_t{997}}) {
      std::vector<float> floats(n);
      std::vector<double> doubles(n), sums(n), expected(n);
      for (size_t x = 0; x < n; ++x) {
        floats[x] = static_cast<float>(random.Next() * 8 - 4);
        doubles[x] = random.Next() * 2 - 1;
        sums[x] = expected[x] = random.Next() - 0.5;
      }
      const double w = 0.1234567890123;
      AddWeightedRow(floats.data(), w, n, sums.data());
      for (size_t x = 0; x < n; ++x) expected[x] += w * floats[x];
      AddWeightedRow(doubles.data(), w, n, sums.data());
      for (size_t x = 0; x < n; ++x) expected[x] += w * doubles[x];
      EXPECT_EQ(std::memcmp(sums.data(), expected.data(), n * sizeof(double)), 0) << hwy::TargetName(target) << ", n " << n;

      for (size_t x = 0; x < n; ++x) sums[x] = x < halves.size() ? halves[x] : (random.Next() - 0.5) * 4;
      for (const double scale : {1.0, 115 * 1.8}) {
        std::vector<uint8_t> out(n);
        TileBytesRow(sums.data(), scale, n, out.data());
        for (size_t x = 0; x < n; ++x)
          ASSERT_EQ(out[x], static_cast<uint8_t>(std::clamp(std::nearbyint(scale * sums[x]) + 127, 0.0, 255.0)))
              << hwy::TargetName(target) << ", n " << n << ", value " << sums[x] << ", scale " << scale;
      }
    }
  }
  hwy::SetSupportedTargetsForTest(0);
}

TEST(Grain, NoneOnBlack) {
  TProcess e = GrainEngine(100, 1.8);
  Bitmap black = Grey(120, 80, 0);
  e.AddGrain(black, black.Bounds());
  EXPECT_EQ(black, Grey(120, 80, 0));
}

TEST(Grain, OnlyTheRectangleChanges) {
  TProcess e = GrainEngine(60, 1.8);
  const Bitmap original = Grey(100, 100, 120);
  Bitmap b = original;
  e.AddGrain(b, {20, 30, 60, 70});
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 100; ++x)
      if (x < 20 || x >= 60 || y < 30 || y >= 70) {
        ASSERT_EQ(b.Pixel(x, y), original.Pixel(x, y));
      }
}

}  // namespace
}  // namespace kv
