#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "base/FastRound.h"
#include "engine/LineBlur16.h"
#include "hwy/targets.h"

namespace kv {
namespace {

// One line by the plain formula: forward from its first value, back over the forward values,
// each result RoundFloat held within 0..65535.
std::vector<uint16_t> SmoothedLine(const std::vector<uint16_t>& line, float c, float d) {
  std::vector<float> forward(line.size());
  float g = line[0];
  for (size_t s = 0; s < line.size(); ++s) forward[s] = g = c * line[s] + d * g;
  std::vector<uint16_t> out(line.size());
  for (size_t s = line.size(); s-- > 0;) {
    g = c * forward[s] + d * g;
    out[s] = static_cast<uint16_t>(std::clamp(RoundFloat(g), 0.0f, 65535.0f));
  }
  return out;
}

// Lines of flat black, flat white, hard steps between the two and noise, side by side with a gap
// past the last lane that must stay as it is.
std::vector<uint16_t> Lines(size_t lanes, size_t steps, size_t stride, std::mt19937& random) {
  std::vector<uint16_t> values(steps * stride, 4321);
  for (size_t l = 0; l < lanes; ++l)
    for (size_t s = 0; s < steps; ++s) {
      const size_t kind = (l + s / 37) % 4;
      values[s * stride + l] = static_cast<uint16_t>(kind == 0   ? 0
                                                     : kind == 1 ? 65535
                                                     : kind == 2 ? ((s / 5) % 2 ? 65535 : 0)
                                                                 : random() % 65536);
    }
  return values;
}

// Every instruction set's lanes (whole groups of vectors, the vectors of a last group and the
// lanes that fill no vector) give the plain formulas' values: the smoothed lines into another
// buffer and in place, the sharpening they drive with and without the coarse plane, and the halo
// bytes. c = 1 is the blur that keeps every value.
TEST(SmoothLines16, EveryInstructionSetGivesThePlainFormulas) {
  std::mt19937 random(7);
  struct Case {
    size_t lanes, steps;
    float c;
  };
  const Case cases[] = {{1, 50, 0.3f},   {7, 1, 0.5f},     {16, 97, 0.02f}, {37, 64, 0.11f},
                        {128, 33, 0.9f}, {130, 20, 0.04f}, {203, 9, 0.013f}, {45, 12, 1.0f}};
  const float scale = 0.0137f;
  const std::vector<int64_t> targets = hwy::SupportedAndGeneratedTargets();
  ASSERT_FALSE(targets.empty());
  for (const Case& k : cases) {
    const float c = k.c, d = 1.0f - c;
    const size_t stride = k.lanes + 5;
    const std::vector<uint16_t> in = Lines(k.lanes, k.steps, stride, random);
    const std::vector<uint16_t> sharp = Lines(k.lanes, k.steps, stride, random);
    const std::vector<uint16_t> coarse = Lines(k.lanes, k.steps, stride, random);
    std::vector<uint16_t> expected = in, darker = sharp, brighter = sharp, sharpened = sharp;
    std::vector<uint8_t> halo(in.size(), 77);
    for (size_t l = 0; l < k.lanes; ++l) {
      std::vector<uint16_t> line(k.steps);
      for (size_t s = 0; s < k.steps; ++s) line[s] = in[s * stride + l];
      const std::vector<uint16_t> smoothed = SmoothedLine(line, c, d);
      for (size_t s = 0; s < k.steps; ++s) {
        const size_t at = s * stride + l;
        const int v = smoothed[s], o = sharp[at];
        expected[at] = smoothed[s];
        sharpened[at] = static_cast<uint16_t>(std::clamp(o + (o - v) / 2, 0, 65535));
        darker[at] = std::min(sharpened[at], coarse[at]);
        brighter[at] = std::max(sharpened[at], coarse[at]);
        halo[at] = static_cast<uint8_t>(std::min(255.0f, RoundFloat(static_cast<float>(v) * scale)));
      }
    }
    for (const int64_t target : targets) {
      hwy::SetSupportedTargetsForTest(target);
      const std::string where = std::string(hwy::TargetName(target)) + ", " + std::to_string(k.lanes) + " lanes";
      std::vector<float> forward(k.lanes * k.steps);
      std::vector<uint16_t> out = in;
      for (size_t s = 0; s < k.steps; ++s) std::fill_n(out.begin() + static_cast<ptrdiff_t>(s * stride), k.lanes, 1);
      SmoothLines16(in.data(), stride, out.data(), stride, k.lanes, k.steps, c, d, forward.data());
      EXPECT_EQ(out, expected) << where;
      std::vector<uint16_t> inPlace = in;
      SmoothLines16(inPlace.data(), stride, inPlace.data(), stride, k.lanes, k.steps, c, d, forward.data());
      EXPECT_EQ(inPlace, expected) << where << " in place";
      std::vector<uint16_t> plain = sharp, dark = sharp, bright = sharp;
      SmoothLines16Sharpen(in.data(), stride, plain.data(), nullptr, true, stride, k.lanes, k.steps, c, d,
                           forward.data());
      SmoothLines16Sharpen(in.data(), stride, dark.data(), coarse.data(), true, stride, k.lanes, k.steps, c, d,
                           forward.data());
      SmoothLines16Sharpen(in.data(), stride, bright.data(), coarse.data(), false, stride, k.lanes, k.steps, c, d,
                           forward.data());
      EXPECT_EQ(plain, sharpened) << where;
      EXPECT_EQ(dark, darker) << where;
      EXPECT_EQ(bright, brighter) << where;
      std::vector<uint8_t> bytes(in.size(), 77);
      SmoothLines16Halo(in.data(), stride, bytes.data(), scale, stride, k.lanes, k.steps, c, d, forward.data());
      EXPECT_EQ(bytes, halo) << where;
    }
  }
  hwy::SetSupportedTargetsForTest(0);
}

}  // namespace
}  // namespace kv
