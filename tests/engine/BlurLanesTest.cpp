// The SIMD recursion of the Gaussian blur against the one-line form with its division, bit for
// bit: bright and dark stretches, long runs of zeros whose tails decay into tiny and subnormal
// values, and coefficients of small and large sigmas.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include <hwy/targets.h>

#include "base/FastRound.h"
#include "engine/BlurLanes.h"

namespace kv {
namespace {

// q = max(sigma - 1, sigma / 2): sigma 0.5 gives 0.25, sigma 4 gives 3. B = 1 - (b1 + b2 + b3) /
// b0, so a constant input x keeps output x. The terms are worked in double and rounded to float
// once, so both forms use identical coefficients.
BlurTerms TermsFor(double sigma) {
  const double q = std::max(sigma - 1.0, sigma / 2.0);
  const double q2 = q * q, q3 = q2 * q;
  const double b0 = 1.57825 + 2.44413 * q + 1.4281 * q2 + 0.422205 * q3;
  const double b1 = 2.44413 * q + 2.85619 * q2 + 1.26661 * q3;
  const double b2 = -(1.4281 * q2 + 1.26661 * q3);
  const double b3 = 0.422205 * q3;
  return {static_cast<float>(b0), static_cast<float>(b1), static_cast<float>(b2), static_cast<float>(b3),
          static_cast<float>(1.0 - (b1 + b2 + b3) / b0)};
}

// One lane's line as the plain form computes it.
void Recurse(std::vector<float>& v, int n, float tail, const BlurTerms& k) {
  // The history starts at the first sample, so a constant line does not rise from zero at its
  // start.
  float h1 = v[0], h2 = v[0], h3 = v[0];
  for (size_t i = 0; i < v.size(); ++i) {
    // Positions from n on read `tail` instead of their stored value, so the padding up to v.size()
    // continues the line with it.
    const float x = static_cast<int>(i) < n ? v[i] : tail;
    // Each step divides the history sum by b0 rather than multiplying by a reciprocal. The lane
    // code must round the same way, because the test compares bits.
    const float r = k.B * x + (k.b1 * h1 + k.b2 * h2 + k.b3 * h3) / k.b0;
    v[i] = r, h3 = h2, h2 = h1, h1 = r;
  }
  // The backward pass is seeded with the last forward result and runs over the padding as well.
  h1 = h2 = h3 = v.back();
  for (size_t i = v.size(); i-- > 0;) {
    const float r = k.B * v[i] + (k.b1 * h1 + k.b2 * h2 + k.b3 * h3) / k.b0;
    v[i] = r, h3 = h2, h2 = h1, h1 = r;
  }
}

// total = n + lrint(4 x sigma): sigma 12.5 gives 3050 samples, and sigma 45 gives 3180.
TEST(BlurLanes, RecursionEqualsTheDividingForm) {
  std::mt19937 random(21);
  for (const double sigma : {0.5, 1.0, 2.0, 4.0, 12.5, 45.0}) {
    const BlurTerms k = TermsFor(sigma);
    const int n = 3000, total = n + static_cast<int>(std::lrint(4.0 * sigma));
    // The samples are interleaved, with sample i of lane l at i x kBlurLanes + l. That is the
    // layout RecurseLanes works on in place.
    std::vector<float> samples(static_cast<size_t>(total) * kBlurLanes), tail(kBlurLanes);
    std::vector<std::vector<float>> lines(kBlurLanes, std::vector<float>(static_cast<size_t>(total)));
    for (size_t l = 0; l < kBlurLanes; ++l) {
      for (int i = 0; i < n; ++i) {
        // The 700-sample stretches are shifted per lane, so lanes are in different kinds of
        // stretch at the same index. The zero stretches let the tails decay into tiny and
        // subnormal values.
        const int stretch = (i / 700 + static_cast<int>(l)) % 4;  // 0: zeros, 1: dark, 2: bright, 3: noise
        const float v = stretch == 0 ? 0.0f
                        : stretch == 1 ? static_cast<float>(random() % 4)
                        : stretch == 2 ? static_cast<float>(250 + random() % 6)
                                       : static_cast<float>(random() % 256);
        lines[l][static_cast<size_t>(i)] = samples[static_cast<size_t>(i) * kBlurLanes + l] = v;
      }
      // Each lane's tail is its last real sample, the same value the plain form gets below.
      tail[l] = lines[l][static_cast<size_t>(n - 1)];
    }
    RecurseLanes(samples.data(), n, total, tail.data(), k);
    for (size_t l = 0; l < kBlurLanes; ++l) {
      Recurse(lines[l], n, tail[l], k);
      for (int i = 0; i < total; ++i) {
        const float a = samples[static_cast<size_t>(i) * kBlurLanes + l], b = lines[l][static_cast<size_t>(i)];
        // memcmp compares bit patterns, so +0 and -0, which EXPECT_EQ on floats would accept as
        // equal, count as different.
        ASSERT_EQ(std::memcmp(&a, &b, sizeof a), 0) << "sigma " << sigma << " lane " << l << " sample " << i << ": " << a << " " << b;
      }
    }
  }
}

TEST(BlurLanes, ByteColumnsEqualTheDividingFormOnEveryInstructionSet) {
  // Columns of bytes far apart in memory, the results rounded into other rows and in place: the
  // stretches as above, a few hundred rows, every instruction set built.
  std::mt19937 random(23);
  const int n = 400;
  // The 37 bytes past the lanes in each row must come through unchanged, which spreads the blurred
  // columns out in memory.
  const size_t stride = kBlurLanes + 37;
  std::vector<uint8_t> source(stride * n);
  for (size_t l = 0; l < kBlurLanes; ++l)
    for (int i = 0; i < n; ++i) {
      const int stretch = (i / 90 + static_cast<int>(l)) % 4;
      source[stride * static_cast<size_t>(i) + l] = static_cast<uint8_t>(stretch == 0   ? 0
                                                                          : stretch == 1 ? random() % 4
                                                                          : stretch == 2 ? 250 + random() % 6
                                                                                         : random() % 256);
    }
  const std::vector<int64_t> targets = hwy::SupportedAndGeneratedTargets();
  ASSERT_FALSE(targets.empty());
  for (const double sigma : {0.5, 4.0, 45.0}) {
    const BlurTerms k = TermsFor(sigma);
    const int total = n + static_cast<int>(std::lrint(4.0 * sigma));
    // Every byte is set below: lane bytes to the rounded plain result, the rest to the source
    // value. The filler 7 never survives.
    std::vector<uint8_t> expected(stride * n, 7);
    for (size_t l = 0; l < kBlurLanes; ++l) {
      std::vector<float> line(static_cast<size_t>(total));
      for (int i = 0; i < n; ++i) line[static_cast<size_t>(i)] = source[stride * static_cast<size_t>(i) + l];
      // The results are rounded with RoundToByte, the rounding BlurByteColumns must match.
      Recurse(line, n, line[static_cast<size_t>(n - 1)], k);
      for (int i = 0; i < n; ++i) expected[stride * static_cast<size_t>(i) + l] = RoundToByte(line[static_cast<size_t>(i)]);
    }
    // In place too: no part of the block may write bytes another part has still to read.
    for (size_t l = kBlurLanes; l < stride; ++l)
      for (int i = 0; i < n; ++i) expected[stride * static_cast<size_t>(i) + l] = source[stride * static_cast<size_t>(i) + l];
    for (const int64_t target : targets)
      for (const bool inPlace : {false, true}) {
        // Each built instruction set is forced in turn; passing 0 at the end returns to normal
        // dispatch for later tests.
        hwy::SetSupportedTargetsForTest(target);
        std::vector<uint8_t> out = source;
        // Out of place, the lane bytes of the destination are preset to 7, so any byte left
        // unwritten shows up. The other bytes already equal the source, as expected holds.
        if (!inPlace) {
          for (size_t i = 0; i < out.size(); ++i)
            if (i % stride < kBlurLanes) out[i] = 7;
        }
        std::vector<float> work(static_cast<size_t>(total) * kBlurLanes);
        // In place, the source and destination pointers are the same buffer.
        BlurByteColumns(inPlace ? out.data() : source.data(), stride, out.data(), stride, n, total, work.data(), k);
        EXPECT_EQ(out, expected) << hwy::TargetName(target) << ", sigma " << sigma << (inPlace ? ", in place" : "");
      }
  }
  hwy::SetSupportedTargetsForTest(0);
}


TEST(BlurLanes, ByteRowsEqualTheDividingFormOnEveryInstructionSet) {
  // Blocks of rows of one and of three channels, rows of whole tiles of 16 pixels and with a
  // part tile, into other rows and in place; the bytes between the rows are left alone.
  std::mt19937 random(5);
  for (const int64_t target : hwy::SupportedAndGeneratedTargets()) {
    hwy::SetSupportedTargetsForTest(target);
    for (const double sigma : {0.5, 4.0, 45.0})
      for (const int channels : {1, 3})
        for (const int rows : {16, 32})
          for (const int n : {1, 32, 45})
            for (const bool inPlace : {false, true}) {
              SCOPED_TRACE(testing::Message() << hwy::TargetName(target) << ", sigma " << sigma << ", " << channels
                                              << " channels, " << rows << " rows, " << n << " pixels" << (inPlace ? ", in place" : ""));
              const BlurTerms k = TermsFor(sigma);
              const int total = n + static_cast<int>(std::lrint(4.0 * sigma));
              // The 11 bytes after each row's pixels must keep their value in both the in-place
              // and the other case.
              const size_t stride = static_cast<size_t>(n * channels + 11);
              std::vector<uint8_t> in(stride * static_cast<size_t>(rows));
              for (size_t p = 0; p < in.size(); ++p) {
                // The 40-byte stretches run across the whole buffer, gap bytes included, so those
                // bytes hold varied values too.
                const int stretch = static_cast<int>(p / 40 % 4);
                in[p] = static_cast<uint8_t>(stretch == 0 ? 0 : stretch == 1 ? random() % 4 : stretch == 2 ? 250 + random() % 6 : random() % 256);
              }
              // Out of place, the destination starts filled with 77, so the gap bytes must stay
              // 77.
              std::vector<uint8_t> expected = inPlace ? in : std::vector<uint8_t>(in.size(), 77);
              for (int r = 0; r < rows; ++r)
                for (int c = 0; c < channels; ++c) {
                  std::vector<float> line(static_cast<size_t>(total));
                  for (int i = 0; i < n; ++i) line[static_cast<size_t>(i)] = in[stride * static_cast<size_t>(r) + static_cast<size_t>(i * channels + c)];
                  Recurse(line, n, line[static_cast<size_t>(n - 1)], k);
                  for (int i = 0; i < n; ++i)
                    expected[stride * static_cast<size_t>(r) + static_cast<size_t>(i * channels + c)] = RoundToByte(line[static_cast<size_t>(i)]);
                }
              std::vector<uint8_t> out = inPlace ? in : std::vector<uint8_t>(in.size(), 77);
              const std::vector<uint8_t> before = out;
              std::vector<float> work(static_cast<size_t>(total) * kBlurLanes);
              // BlurByteRows reports whether it did the blur. On x86-64 it must. Elsewhere it may
              // decline, and then the output must equal its state before the call.
              const bool done = BlurByteRows(inPlace ? out.data() : in.data(), stride, out.data(), stride, channels, rows, n, total, work.data(), k);
#if defined(__x86_64__)
              EXPECT_TRUE(done);
#endif
              EXPECT_EQ(out, done ? expected : before);
            }
  }
  // Ends the forcing of instruction sets, so later tests run with normal dispatch.
  hwy::SetSupportedTargetsForTest(0);
}

}  // namespace
}  // namespace kv
