#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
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

// Every instruction set's lanes, whole vectors, the vectors of a last group and the lanes that
// fill no vector, give the plain formula's values, into another buffer and in place.
TEST(SmoothLines16, EveryInstructionSetGivesThePlainFormula) {
  std::mt19937 random(7);
  struct Case {
    size_t lanes, steps;
    float c;
  };
  const Case cases[] = {{1, 50, 0.3f},   {7, 1, 0.5f},     {16, 97, 0.02f}, {37, 64, 0.11f},
                        {128, 33, 0.9f}, {130, 20, 0.04f}, {203, 9, 0.013f}};
  const std::vector<int64_t> targets = hwy::SupportedAndGeneratedTargets();
  ASSERT_FALSE(targets.empty());
  for (const Case& k : cases) {
    const float c = k.c, d = 1.0f - c;
    const size_t stride = k.lanes + 5;
    const std::vector<uint16_t> in = Lines(k.lanes, k.steps, stride, random);
    std::vector<uint16_t> expected = in;
    for (size_t l = 0; l < k.lanes; ++l) {
      std::vector<uint16_t> line(k.steps);
      for (size_t s = 0; s < k.steps; ++s) line[s] = in[s * stride + l];
      const std::vector<uint16_t> smoothed = SmoothedLine(line, c, d);
      for (size_t s = 0; s < k.steps; ++s) expected[s * stride + l] = smoothed[s];
    }
    for (const int64_t target : targets) {
      hwy::SetSupportedTargetsForTest(target);
      std::vector<float> forward(k.lanes * k.steps);
      std::vector<uint16_t> out(in.size(), 4321);
      for (size_t s = 0; s < k.steps; ++s)
        std::copy_n(in.begin() + static_cast<ptrdiff_t>(s * stride + k.lanes), stride - k.lanes,
                    out.begin() + static_cast<ptrdiff_t>(s * stride + k.lanes));
      SmoothLines16(in.data(), stride, out.data(), stride, k.lanes, k.steps, c, d, forward.data());
      EXPECT_EQ(out, expected) << hwy::TargetName(target) << ", " << k.lanes << " lanes";
      std::vector<uint16_t> inPlace = in;
      SmoothLines16(inPlace.data(), stride, inPlace.data(), stride, k.lanes, k.steps, c, d, forward.data());
      EXPECT_EQ(inPlace, expected) << hwy::TargetName(target) << ", " << k.lanes << " lanes in place";
    }
  }
  hwy::SetSupportedTargetsForTest(0);
}

}  // namespace
}  // namespace kv
