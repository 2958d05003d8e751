// The smoothing row kernels against their one-value forms, on rows of every width up to a few
// vectors (the short-row and the overlapping last-vector paths) with random and extreme bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "base/FastRound.h"
#include "engine/Smooth.h"
#include "engine/SmoothRows.h"
#include <hwy/targets.h>

namespace kv {
namespace {

// Returns `values` bytes from the generator, shaped by extremes: 0 gives any byte, 1 only 0 or
// 255, 2 the five values 100 to 104, and 3 the range 200 to 255.
std::vector<uint8_t> RandomRow(std::mt19937& random, int values, int extremes) {
  std::vector<uint8_t> row(static_cast<size_t>(values));
  for (uint8_t& v : row) {
    const uint32_t r = random();
    // Some rows only 0 and 255 (the largest weights), some narrow (ties in the weights), some
    // bright (the largest sums).
    v = extremes == 0   ? static_cast<uint8_t>(r)
        : extremes == 1 ? (r & 1 ? 255 : 0)
        : extremes == 2 ? static_cast<uint8_t>(100 + r % 5)
                        : static_cast<uint8_t>(200 + r % 56);
  }
  return row;
}

// Rows hold width pixels of three bytes. The reference sums one channel's nine bytes around x over
// rows a, b and c, repeating the end pixel where x - 1 or x + 1 leaves the row. It rounds sum / 9
// half up as (2 * sum + 9) / 18, so a sum of 13 gives 35 / 18 = 1 and a sum of 14 gives 37 / 18 =
// 2.
TEST(SmoothRows, BoxMeansEqualTheIntegerForm) {
  std::mt19937 random(7);
  for (int extremes = 0; extremes < 4; ++extremes)
    for (int width = 1; width <= 70; ++width) {
      const auto a = RandomRow(random, 3 * width, extremes), b = RandomRow(random, 3 * width, extremes),
                 c = RandomRow(random, 3 * width, extremes);
      std::vector<uint8_t> out(a.size());
      BoxMeanRow(a.data(), b.data(), c.data(), width, out.data());
      for (int x = 0; x < width; ++x)
        for (int k = 0; k < 3; ++k) {
          int sum = 0;
          for (int n = 0; n < 3; ++n) {
            const size_t at = static_cast<size_t>(std::clamp(x - 1 + n, 0, width - 1) * 3 + k);
            sum += a[at] + b[at] + c[at];
          }
          ASSERT_EQ(out[static_cast<size_t>(3 * x + k)], (sum * 2 + 9) / 18) << "width " << width << " x " << x;
        }
    }
}

// The reference rebuilds one output byte from the 3 by 3 taps of the same channel, three bytes
// apart. Each tap gets a range weight from its box distance to the centre times a spatial weight,
// and the byte moves toward the weighted pixel mean by strength. Only bytes 3 to n - 4 may differ
// from the 77 they start at.
TEST(SmoothRows, FilterEqualsTheIntegerWeightForm) {
  std::mt19937 random(11);
  // Each triple is the spatial weight of the centre, of the four taps sharing its row or column,
  // and of the four corners, in the order the choice in the weight below reads them.
  const double spatial[][3] = {{4, 3, 3}, {66079, 1342, 3}, {3, 3, 3}};
  for (const auto& s : spatial)
    for (int extremes = 0; extremes < 4; ++extremes)
      for (int width = 3; width <= 70; ++width) {
        const int n = 3 * width;
        std::vector<uint8_t> box[3], pixels[3];
        for (int k = 0; k < 3; ++k) box[k] = RandomRow(random, n, extremes), pixels[k] = RandomRow(random, n, extremes);
        std::vector<float> strength(static_cast<size_t>(n));
        for (float& e : strength) e = static_cast<float>(random() % 1000) / 300.0f;
        const SurfaceFilterRows rows{{box[0].data(), box[1].data(), box[2].data()},
                                     {pixels[0].data(), pixels[1].data(), pixels[2].data()},
                                     strength.data(), s[0], s[1], s[2]};
        std::vector<uint8_t> out(static_cast<size_t>(n), 77);
        // The range is in bytes and leaves out the first and last pixel, whose neighbourhoods
        // would leave the row; width starts at 3 so at least one pixel lies inside it.
        FilterSurfaceRow(rows, 3, n - 3, out.data());
        for (int i = 0; i < n; ++i) {
          if (i < 3 || i >= n - 3) {
            ASSERT_EQ(out[static_cast<size_t>(i)], 77) << "written outside at " << i;
            continue;
          }
          const int centre = box[1][static_cast<size_t>(i)];
          // dc is the distance from the centre to the first row's box value one pixel to the left;
          // it scales every range weight of this output.
          const int dc = std::abs(box[0][static_cast<size_t>(i - 3)] - centre);
          int64_t sum = 0, weights = 0;
          for (int r = 0; r < 3; ++r)
            for (int j = -1; j <= 1; ++j) {
              const size_t at = static_cast<size_t>(i + 3 * j);
              const int d = std::abs(box[r][at] - centre);
              // With dc = 10, the centre itself (d = 0) gets round(3 * 12 / 2) = 18 and a tap 34
              // away gets round(36 / 36) = 1, before the spatial factor.
              const int64_t w = static_cast<int64_t>(RoundDouble(3.0 * (dc + 2) / (d + 2))) *
                                static_cast<int64_t>(r == 1 && j == 0 ? s[0] : r == 1 || j == 0 ? s[1] : s[2]);
              sum += w * pixels[r][at];
              weights += w;
            }
          // The integer sums are exact; going through double and then float gives the value the
          // kernel must match bit for bit under ASSERT_EQ.
          const float mean = static_cast<float>(static_cast<double>(sum) / static_cast<double>(weights));
          const float cur = pixels[1][static_cast<size_t>(i)];
          // Strength runs up to 999 / 300, about 3.3, so the result can overshoot the mean.
          ASSERT_EQ(out[static_cast<size_t>(i)], RoundToByte((mean - cur) * strength[static_cast<size_t>(i)] + cur))
              << "width " << width << " at " << i;
        }
      }
}

// A middle-row pixel is a candidate when it lies more than 5 above the largest or more than 5
// below the smallest of its eight neighbours, and its target is that largest or smallest value.
// Candidates must come in order of x. The first and last x never qualify, so widths 1 and 2 expect
// none.
TEST(SmoothRows, DespeckleCandidatesAreTheOutliers) {
  std::mt19937 random(5);
  for (int width = 1; width <= 70; ++width) {
    std::vector<float> rows[3];
    for (auto& row : rows) {
      row.resize(static_cast<size_t>(width));
      // Values are multiples of 0.75 from 0 to 191.25, so they are not all integers.
      for (float& v : row) v = static_cast<float>(random() % 256) * 0.75f;
    }
    std::vector<int> xs(static_cast<size_t>(width));
    std::vector<float> targets(static_cast<size_t>(width));
    const int count = DespeckleCandidates(rows[0].data(), rows[1].data(), rows[2].data(), width, xs.data(), targets.data());
    int expected = 0;
    for (int x = 1; x < width - 1; ++x) {
      float mn = 1e9f, mx = -1e9f;
      for (int r = 0; r < 3; ++r)
        for (int j = -1; j <= 1; ++j)
          if (r != 1 || j != 0) {
            mn = std::min(mn, rows[r][static_cast<size_t>(x + j)]);
            mx = std::max(mx, rows[r][static_cast<size_t>(x + j)]);
          }
      const float lc = rows[1][static_cast<size_t>(x)];
      if (!(lc > mx + 5) && !(lc < mn - 5)) continue;
      ASSERT_LT(expected, count) << "width " << width;
      EXPECT_EQ(xs[static_cast<size_t>(expected)], x);
      EXPECT_EQ(targets[static_cast<size_t>(expected)], lc > mx + 5 ? mx : mn);
      ++expected;
    }
    EXPECT_EQ(count, expected) << "width " << width;
  }
}

// Pixels are stored blue, green, red, so the red weight 0.299 goes with p[2]. Above luma 155 the
// strength falls linearly to 0 at 255; luma 205 gives 50 * 0.7 / 100 = 0.35. It is written to all
// three byte slots of the pixel.
TEST(SmoothRows, LumaAndStrength) {
  std::mt19937 random(3);
  for (int width = 1; width <= 70; ++width) {
    const auto row = RandomRow(random, 3 * width, 0);
    std::vector<float> luma(static_cast<size_t>(width)), strength(static_cast<size_t>(3 * width));
    LumaRow(row.data(), width, luma.data());
    SurfaceStrengthRow(luma.data(), width, 0.7f, strength.data());
    for (int x = 0; x < width; ++x) {
      const uint8_t* p = row.data() + 3 * x;
      const float l = 0.299f * p[2] + 0.587f * p[1] + 0.114f * p[0];
      ASSERT_EQ(luma[static_cast<size_t>(x)], l);
      const float e = l > 155 ? (255 - l) * 0.7f / 100 : 0.7f;
      for (int k = 0; k < 3; ++k) ASSERT_EQ(strength[static_cast<size_t>(3 * x + k)], e) << x;
    }
  }
}

// The level walk of the gradient smoothing, chunk after chunk of one row, against the walk of one
// pixel at a time; up to eight levels and more (the two forms of the chain of starts).
TEST(SmoothRows, GradientWalkEqualsThePixelWalk) {
  // The reference carries its start level j from pixel to pixel and, through expectedLevel, from
  // chunk to chunk, as GradientWalk carries level. smooth is one plane of K values per level,
  // colour is three planes per level in red, green, blue order, and pixels holds K interleaved
  // blue, green, red triples.
  std::mt19937 random(13);
  auto uniform = [&](float top) { return static_cast<float>(random() % 100000) / 100000.0f * top; };
  std::vector<float> tolerance(256), gain(256);
  for (size_t v = 0; v < 256; ++v) tolerance[v] = 0.01f + uniform(0.2f), gain[v] = 1.0f + uniform(0.6f);
  constexpr size_t K = kGradientChunk;
  for (int levels = 1; levels <= 11; ++levels) {
    const size_t L = static_cast<size_t>(levels);
    std::vector<float> smooth(L * K), colour(L * 3 * K), weights(L * K), walked(K), mix(3 * K);
    std::vector<uint8_t> ends(L * K), pixels(3 * K), smoothed(K);
    std::vector<int32_t> starts(K), links(K);
    GradientChunk chunk{levels, 0, smooth.data(), colour.data(), pixels.data(), tolerance.data(), gain.data(),
                        ends.data(), starts.data(), links.data(), weights.data(), walked.data(), mix.data(), smoothed.data()};
    int level = levels - 1, expectedLevel = levels - 1;
    // These chunk sizes run in sequence on the same buffers, so full, single-pixel and partial
    // chunks each start from the level the previous one left.
    for (const int size : {256, 1, 37, 256, 200, 255, 16, 256}) {
      // Smooth and rough stretches, so that walks stop, blend and move their start.
      for (size_t n = 0; n < L; ++n)
        for (size_t i = 0; i < K; ++i) {
          // Stretches of 23 pixels, one in three rough, shifted by one stretch per level.
          const bool rough = (i / 23 + n) % 3 == 0;
          smooth[n * K + i] = rough ? uniform(1.0f) : uniform(0.3f);
        }
      for (float& c : colour) c = uniform(255.0f);
      for (uint8_t& p : pixels) p = static_cast<uint8_t>(random());
      for (int i = 0; i < size; ++i) {  // pixels close to their level 0 colour, some
        if (random() % 2) continue;
        for (size_t ch = 0; ch < 3; ++ch)
          pixels[3 * static_cast<size_t>(i) + 2 - ch] = static_cast<uint8_t>(colour[ch * K + static_cast<size_t>(i)]);
      }
      chunk.size = size;
      GradientLevels range;
      GradientWalk(chunk, level, range);
      // Only the levels the walk names are read: the others made unusable.
      for (size_t n = 0; n < L; ++n)
        if (static_cast<int>(n) < range.finest || static_cast<int>(n) > range.coarsest)
          std::fill_n(colour.begin() + static_cast<std::ptrdiff_t>(n * 3 * K), 3 * K, std::nanf(""));
      // GradientResult returns how many pixels were smoothed and fills their flags and mix values.
      const int count = GradientResult(chunk, range);
      int expectedCount = 0;
      int j = expectedLevel;
      std::vector<float> w(L);
      for (size_t i = 0; i < static_cast<size_t>(size); ++i) {
        auto smoothAt = [&](int n) { return smooth[static_cast<size_t>(n) * K + i]; };
        auto colourAt = [&](int n, size_t ch) { return colour[(static_cast<size_t>(n) * 3 + ch) * K + i]; };
        // Walking toward finer levels, the weight is v = (0.9 - s) * 1.3. s = 0.2 gives 0.91,
        // which blends level n in. s = 0.1 gives 1.04, capped at 1, which moves the start j to n.
        // s of 0.9 or more stops the walk.
        float s = smoothAt(j);
        int k = j;
        for (int n = j - 1; n >= 0; --n) {
          float v = (0.9f - s) * 1.3f;
          if (v <= 0) break;
          if (v >= 1) v = 1, j = n;
          w[static_cast<size_t>(n)] = v;
          k = n;
          s = (1 - v) * s + v * smoothAt(n);
        }
        // The colour starts at level j and blends in each level from j - 1 down to k with the
        // weight that level got in the walk.
        float C[3] = {colourAt(j, 0), colourAt(j, 1), colourAt(j, 2)};
        for (int n = j - 1; n >= k; --n)
          for (size_t ch = 0; ch < 3; ++ch) C[ch] = C[ch] * (1 - w[static_cast<size_t>(n)]) + w[static_cast<size_t>(n)] * colourAt(n, ch);
        const float lc = 0.299f * C[0] + 0.587f * C[1] + 0.114f * C[2];
        const size_t tone = RoundToByte(lc);
        const uint8_t* px = pixels.data() + 3 * i;
        // d below 1 marks the pixel as smoothed: its luma lies within 1 / tolerance[tone] of the
        // walked colour's luma.
        const float d = std::fabs(0.299f * px[2] + 0.587f * px[1] + 0.114f * px[0] - lc) * tolerance[tone];
        ASSERT_EQ(smoothed[i], d < 1 ? 1 : 0) << levels << " levels, pixel " << i;
        if (d < 1) {
          ++expectedCount;
          // The mix weight shrinks as d nears 1 and is capped at 1; mix values of unsmoothed
          // pixels are not checked.
          const float v = std::min(1.0f, (1 - d) * s * gain[tone]);
          for (size_t ch = 0; ch < 3; ++ch) ASSERT_EQ(mix[3 * i + ch], px[2 - ch] * (1 - v) + v * C[ch]) << levels << " levels, pixel " << i;
        }
        // After each pixel the start climbs one level back toward the coarsest.
        if (j < levels - 1) ++j;
      }
      expectedLevel = j;
      EXPECT_EQ(count, expectedCount) << levels << " levels";
      EXPECT_EQ(level, expectedLevel) << levels << " levels";
    }
  }
}

// For each instruction set Highway can dispatch to, the reference advances the index by 3 modulo
// the period before each smoothed pixel. It writes round(mixed + dither) into blue, green, red
// order and leaves the other pixels' bytes alone. The table has 1003 entries so index + 2 stays
// inside for a period of 1001.
TEST(SmoothRows, DitherRowEqualsThePixelFormOnEveryInstructionSet) {
  // Rows whose index wraps at the period once, several times (a short period) or not at all.
  std::mt19937 random(17);
  std::vector<float> dither(1003);
  for (float& d : dither) d = static_cast<float>(random() % 2000) / 1000.0f - 1.0f;
  struct Case {
    int width, index, period, smoothedOneIn;
  };
  // With index 998 and period 1001 the first smoothed pixel wraps to 0; period 31 wraps many times
  // along 300 pixels.
  const Case cases[] = {{1, 0, 1001, 1}, {37, 990, 1001, 2}, {300, 400, 1001, 1}, {400, 2, 1001, 1}, {300, 0, 31, 3}, {700, 998, 1001, 5}, {64, 5, 1001, 1000}};
  const std::vector<int64_t> targets = hwy::SupportedAndGeneratedTargets();
  ASSERT_FALSE(targets.empty());
  for (const int64_t target : targets) {
    // Restricts dispatch to this one target; the call with 0 after the loop restores the normal
    // choice.
    hwy::SetSupportedTargetsForTest(target);
    for (const Case& c : cases) {
      const size_t w = static_cast<size_t>(c.width);
      std::vector<float> mixed(3 * w);
      // From -10 to 270, so RoundToByte also sees values outside the byte range.
      for (float& m : mixed) m = static_cast<float>(random() % 280000) / 1000.0f - 10.0f;  // beyond 0 .. 255 too
      std::vector<uint8_t> smoothed(w), before(3 * w);
      for (uint8_t& s : smoothed) s = random() % static_cast<uint32_t>(c.smoothedOneIn) == 0;
      for (uint8_t& b : before) b = static_cast<uint8_t>(random());
      std::vector<uint8_t> out = before, expected = before;
      std::vector<int32_t> indices(w);
      DitherRow(mixed.data(), smoothed.data(), c.width, c.index, dither.data(), c.period, indices.data(), out.data());
      int index = c.index;
      for (size_t x = 0; x < w; ++x) {
        if (!smoothed[x]) continue;
        index = (index + 3) % c.period;
        for (size_t ch = 0; ch < 3; ++ch)
          expected[3 * x + 2 - ch] = RoundToByte(mixed[3 * x + ch] + dither[static_cast<size_t>(index) + ch]);
      }
      EXPECT_EQ(out, expected) << hwy::TargetName(target) << ", width " << c.width << ", period " << c.period;
    }
  }
  hwy::SetSupportedTargetsForTest(0);
}


// For every target, shift and width, the map size is width / 2^shift rounded down or up, never
// below 1; width 33 with shift 5 gives 1 and 2. The kernel must match values[a] * (1 - f) +
// values[b] * f exactly, using the taps from MakeInterpolTap.
TEST(SmoothRows, InterpolatedRowEqualsThePixelFormOnEveryInstructionSet) {
  // Maps 1 to 32 times smaller than the row, rounded up and down (the last taps clamped), rows
  // shorter than a vector and of several vectors; the values held in a vector of their exact
  // size, so that a read past them is caught.
  std::mt19937 random(29);
  const std::vector<int64_t> targets = hwy::SupportedAndGeneratedTargets();
  ASSERT_FALSE(targets.empty());
  for (const int64_t target : targets) {
    hwy::SetSupportedTargetsForTest(target);
    for (int shift = 0; shift <= 5; ++shift)
      for (const int width : {1, 7, 33, 100, 257, 1000})
        for (const int up : {0, 1}) {
          const int size = std::max(1, (width + up * ((1 << shift) - 1)) >> shift);
          std::vector<float> values(static_cast<size_t>(size));
          for (float& v : values) v = static_cast<float>(random() % 25500) / 100.0f;
          std::vector<int32_t> a, b;
          std::vector<float> f, keep;
          for (int x = 0; x < width; ++x) {
            const InterpolTap t = MakeInterpolTap(x, shift, size);
            a.push_back(t.a), b.push_back(t.b), f.push_back(t.f), keep.push_back(1 - t.f);
          }
          std::vector<float> out(static_cast<size_t>(width)), expected(static_cast<size_t>(width));
          InterpolateRow(values.data(), {a.data(), b.data(), f.data(), keep.data(), size}, width, out.data());
          for (size_t x = 0; x < expected.size(); ++x)
            expected[x] = values[static_cast<size_t>(a[x])] * keep[x] + values[static_cast<size_t>(b[x])] * f[x];
          EXPECT_EQ(out, expected) << hwy::TargetName(target) << ", shift " << shift << ", width " << width << ", size " << size;
        }
  }
  hwy::SetSupportedTargetsForTest(0);
}


// Each output byte is one channel's mean over a 2 by 2 block of rows a and b, rounded half up as
// (sum + 2) / 4; bytes 255, 255, 255, 254 give 1021 / 4 = 255. Both rows carry 3 bytes before and
// 6 after the 6n that are read.
TEST(SmoothRows, HalvedRowEqualsThePixelFormOnEveryInstructionSet) {
  // Rows of every width up to a few vectors, random and extreme bytes (the largest sums, ties of
  // the rounding), read from the middle of longer rows.
  std::mt19937 random(31);
  const std::vector<int64_t> targets = hwy::SupportedAndGeneratedTargets();
  ASSERT_FALSE(targets.empty());
  for (const int64_t target : targets) {
    hwy::SetSupportedTargetsForTest(target);
    for (int n = 0; n <= 150; ++n)
      for (int extremes = 0; extremes < 4; ++extremes) {
        const std::vector<uint8_t> a = RandomRow(random, 6 * n + 9, extremes), b = RandomRow(random, 6 * n + 9, extremes);
        // Five bytes past the 3n outputs stay at 77 unless the kernel writes beyond its row.
        std::vector<uint8_t> out(3 * static_cast<size_t>(n) + 5, 77), expected = out;
        for (size_t x = 0; x < static_cast<size_t>(n); ++x)
          for (size_t c = 0; c < 3; ++c)
            expected[3 * x + c] = static_cast<uint8_t>((a[6 * x + c + 3] + a[6 * x + c + 6] + b[6 * x + c + 3] + b[6 * x + c + 6] + 2) / 4);
        HalveRow(a.data() + 3, b.data() + 3, n, out.data());
        ASSERT_EQ(out, expected) << hwy::TargetName(target) << ", " << n << " pixels";
      }
  }
  hwy::SetSupportedTargetsForTest(0);
}

}  // namespace
}  // namespace kv
