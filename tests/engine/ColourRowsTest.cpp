// The batch form of the last colour stages against the one-pixel forms it replaces, lane by lane,
// on values the pixel loop can hand over (also beyond 0..1, greys, exact halves of a byte step),
// on every instruction set the processor offers.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <optional>
#include <random>
#include <vector>

#include "base/FastRound.h"
#include "engine/BlackWhite.h"
#include "engine/ColourModels.h"
#include "engine/ColourRows.h"
#include "engine/Saturation.h"
#include "hwy/targets.h"

namespace kv {
namespace {

struct Triple {
  float r, g, b;
};

std::vector<Triple> Inputs() {
  std::vector<Triple> in;
  const float grid[] = {-0.0f, 0.0f, 0.25f, 0.5f, 1.0f, 1.2f, -0.1f, 0.5f / 255.0f, 127.5f / 255.0f, 254.5f / 255.0f};
  for (float r : grid)
    for (float g : grid)
      for (float b : grid) in.push_back({r, g, b});
  std::mt19937 random(7);
  std::uniform_real_distribution<float> wide(-0.2f, 1.3f), unit(0.0f, 1.0f);
  for (int i = 0; i < 6000; ++i) in.push_back({wide(random), wide(random), wide(random)});
  for (int i = 0; i < 6000; ++i) {
    const float v = unit(random);
    in.push_back({v, unit(random) < 0.5f ? v : unit(random), unit(random)});  // greys and near-greys
  }
  return in;
}

// The one-pixel forms, as the pixel loop called them before the batches.
struct Stages {
  ColourRowPlan plan;
  std::optional<TRainbowSaturation> rainbow;
  std::optional<BlackWhite> bw;

  void Apply(float& r, float& g, float& b) const {
    if (plan.saturation) {
      if (rainbow) rainbow->Apply(r, g, b);
      if (plan.decrease) ScaleSaturation(r, g, b, false, plan.decreaseFactor);
      r = std::clamp(r, 0.0f, 1.0f);
      g = std::clamp(g, 0.0f, 1.0f);
      b = std::clamp(b, 0.0f, 1.0f);
      if (plan.increase) IncreaseSaturation(r, g, b, plan.increaseFactor, plan.balanced);
    } else if (bw) {
      bw->Apply(r, g, b);
    }
  }
};

Stages Saturating(std::array<float, 8> bands, float decrease, float increase, bool balanced) {
  Stages s;
  s.plan.saturation = true;
  if (std::any_of(bands.begin(), bands.end(), [](float f) { return f != 1.0f; })) {
    s.rainbow.emplace(bands[0], bands[1], bands[2], bands[3], bands[4], bands[5], bands[6], bands[7]);
    SetSectorTerms(s.plan, *s.rainbow);
  }
  s.plan.decrease = decrease != 1.0f;
  s.plan.decreaseFactor = decrease;
  s.plan.increase = increase > 1.0f;
  s.plan.increaseFactor = increase;
  s.plan.balanced = balanced;
  return s;
}

Stages Grey(const BlackWhiteParams& p) {
  Stages s;
  s.bw.emplace(p);
  s.plan.bw = true;
  s.plan.bwTerms = s.bw->Terms();
  return s;
}

std::vector<Stages> Table() {
  const std::array<float, 8> none{1, 1, 1, 1, 1, 1, 1, 1};
  return {
      Saturating(none, 1, 1, false),
      Saturating(none, 1, 1.2f, true),
      Saturating(none, 1, 1.9f, true),
      Saturating(none, 1, 1.6f, false),
      Saturating(none, 0.55f, 1, false),
      Saturating(none, 0.0f, 1, false),
      Saturating({1.4f, 0.7f, 1.25f, 0.4f, 1, 1, 1, 1}, 1, 1, false),
      Saturating({1, 1, 1, 1, 1.5f, 0.6f, 1.3f, 0.8f}, 1, 1, false),
      Saturating({1.4f, 0.7f, 1.25f, 0.4f, 1.5f, 0.6f, 1.3f, 0.8f}, 0.8f, 1, false),
      Grey({0.299f, 0.587f, 0.114f, 1, 0, 0, 0, 0}),
      Grey({0.5f, 0.3f, 0.2f, 0.8f, 35, 60, 0.15f, 0.03f}),
      Grey({0.25f, 0.39f, 0.36f, 1, 220, 200, 0.3f, 0.1f}),
      Grey({0.82f, 1, 0.08f, 1, 0, 230, -0.6f, 0.2f}),   // original colour share with white toning
      Grey({0.3f, 1, 0.05f, 1, 0, 320, -1.0f, 0.0f}),
  };
}

TEST(ColourRows, EveryLaneEqualsTheOnePixelFormsOnEveryInstructionSet) {
  const std::vector<Triple> in = Inputs();
  const size_t n = (in.size() + kColourBatchAlign - 1) / kColourBatchAlign * kColourBatchAlign;
  const std::vector<Stages> table = Table();
  const std::vector<int64_t> targets = hwy::SupportedAndGeneratedTargets();
  ASSERT_FALSE(targets.empty());
  for (const int64_t target : targets) {
    hwy::SetSupportedTargetsForTest(target);
    for (size_t t = 0; t < table.size(); ++t) {
      std::vector<float> r(n, 0.0f), g(n, 0.0f), b(n, 0.0f);
      for (size_t i = 0; i < in.size(); ++i) {
        r[i] = in[i].r;
        g[i] = in[i].g;
        b[i] = in[i].b;
      }
      FinishColourRows(table[t].plan, r.data(), g.data(), b.data(), n);
      int wrong = 0;
      for (size_t i = 0; i < in.size() && wrong < 5; ++i) {
        float er = in[i].r, eg = in[i].g, eb = in[i].b;
        table[t].Apply(er, eg, eb);
        const int want[3] = {RoundToByte(er * 255.0f), RoundToByte(eg * 255.0f), RoundToByte(eb * 255.0f)};
        const int got[3] = {static_cast<int>(r[i]), static_cast<int>(g[i]), static_cast<int>(b[i])};
        if (want[0] != got[0] || want[1] != got[1] || want[2] != got[2]) {
          ++wrong;
          ADD_FAILURE() << "stages " << t << " on " << hwy::TargetName(target) << ", input " << in[i].r << " "
                        << in[i].g << " " << in[i].b << ": want " << want[0] << " " << want[1] << " " << want[2]
                        << ", got " << got[0] << " " << got[1] << " " << got[2];
        }
      }
    }
  }
  hwy::SetSupportedTargetsForTest(0);
}

// The skin weight's exponential on the vector unit equals the maths library's, bit for bit, over
// the arguments it gets: every 211th float in [0, 10) and the ends. (The whole range, a billion
// values, was compared when it was written.)
TEST(ColourRows, ExponentialEqualsTheMathsLibrary) {
  uint32_t ten;
  const float tenF = 10.0f;
  std::memcpy(&ten, &tenF, sizeof ten);
  std::vector<float> x;
  for (uint32_t bits = 0; bits < ten; bits += 211) {
    float v;
    std::memcpy(&v, &bits, sizeof v);
    x.push_back(v);
  }
  for (const float v : {0.0f, 1e-30f, 0.5f, 1.0f, 9.999999f, std::nextafter(10.0f, 0.0f)}) x.push_back(v);
  while (x.size() % kColourBatchAlign != 0) x.push_back(1.0f);
  std::vector<float> out(x.size());
  for (const int64_t target : hwy::SupportedAndGeneratedTargets()) {
    hwy::SetSupportedTargetsForTest(target);
    if (!BatchExpOfNegative(x.data(), x.size(), out.data())) continue;  // calls the library itself
    size_t differ = 0;
    for (size_t i = 0; i < x.size(); ++i) {
      const float library = std::exp(-x[i]);
      if (std::memcmp(&out[i], &library, sizeof library) != 0 && ++differ <= 3)
        ADD_FAILURE() << hwy::TargetName(target) << ": expf(" << -x[i] << ")";
    }
    EXPECT_EQ(differ, 0u) << hwy::TargetName(target);
  }
  hwy::SetSupportedTargetsForTest(0);
}


// The colour cache's row look-up finds exactly the colours its slots were given, with their
// results, and lists every other pixel as a miss in order: colours never stored, and colours
// that share a stored colour's slot without being it. Row lengths end inside a vector; on every
// instruction set, for the smallest and the largest table.
TEST(ColourRows, LookUpFindsExactlyTheStoredColoursOnEveryInstructionSet) {
  // The mix is multiplication by an odd number mod 2^24; its inverse (Newton's iteration, mod
  // 2^32 and so mod 2^24) gives the colour whose mix differs only in the mark's lowest bit.
  uint32_t inverse = 0x9E3779B1u;
  for (int i = 0; i < 5; ++i) inverse *= 2u - 0x9E3779B1u * inverse;
  auto sharingTheSlot = [&](uint32_t colour) { return ((ColourSlotMix(colour) ^ 1u) * inverse) & 0xFFFFFFu; };
  auto bytes = [](uint32_t c) { return std::array<uint8_t, 3>{uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16)}; };
  std::mt19937 random(7);
  for (const int bits : {kColourSlotMinBits, 18}) {
    std::vector<uint32_t> slots(size_t{1} << bits, 0);
    std::vector<uint32_t> stored;
    std::vector<uint8_t> usedSlot(slots.size(), 0);
    while (stored.size() < 300) {
      const uint32_t c = random() & 0xFFFFFFu;
      const uint32_t index = ColourSlotMix(c) >> (24 - bits);
      if (usedSlot[index]) continue;
      usedSlot[index] = 1;
      stored.push_back(c);
      const uint32_t result = (c * 7u + 12345u) & 0xFFFFFFu;  // any bytes: the cache keeps what it is given
      slots[index] = ColourSlotMark(ColourSlotMix(c), bits) | result;
    }
    std::vector<uint32_t> row;
    for (size_t i = 0; i < 301; ++i) {
      switch (i % 3) {
        case 0: row.push_back(stored[i % stored.size()]); break;
        case 1: row.push_back(sharingTheSlot(stored[i % stored.size()])); break;
        default: row.push_back(random() & 0xFFFFFFu); break;
      }
    }
    for (const int64_t target : hwy::SupportedAndGeneratedTargets()) {
      hwy::SetSupportedTargetsForTest(target);
      for (const size_t n : {size_t{0}, size_t{1}, size_t{17}, size_t{64}, size_t{301}}) {
        std::vector<uint8_t> px;
        for (size_t i = 0; i < n; ++i)
          for (const uint8_t v : bytes(row[i])) px.push_back(v);
        std::vector<uint32_t> misses(n + 64);
        const size_t count = LookUpColours(px.data(), n, slots.data(), bits, misses.data());
        std::vector<uint32_t> wantMisses;
        std::vector<uint8_t> want;
        for (size_t i = 0; i < n; ++i) {
          const bool found = std::find(stored.begin(), stored.end(), row[i]) != stored.end();
          if (!found) wantMisses.push_back(static_cast<uint32_t>(i));
          for (const uint8_t v : bytes(found ? (row[i] * 7u + 12345u) & 0xFFFFFFu : row[i])) want.push_back(v);
        }
        misses.resize(count);
        EXPECT_EQ(misses, wantMisses) << hwy::TargetName(target) << ", " << bits << " bits, " << n << " pixels";
        EXPECT_EQ(px, want) << hwy::TargetName(target) << ", " << bits << " bits, " << n << " pixels";
      }
    }
    hwy::SetSupportedTargetsForTest(0);
  }
}

}  // namespace
}  // namespace kv
