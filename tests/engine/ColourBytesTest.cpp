// The exact output bytes of the per-pixel tone and colour stages over a table of filter sets, on
// a picture with every byte value in every channel. The pinned digests were taken from the
// straightforward one-pixel-at-a-time loop; a faster loop must give the very same bytes.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "EngineTestUtil.h"
#include "engine/ColourRows.h"
#include "hwy/targets.h"
#include "tests/common/ThreadCounts.h"

namespace kv {
namespace {

// Hashes only the 3 * Width() colour bytes of each row, in row order, so bytes past a row's last
// pixel never enter the digest.
uint64_t Digest(const Bitmap& b) {
  uint64_t h = 1469598103934665603ull;  // FNV-1a
  for (int y = 0; y < b.Height(); ++y) {
    const uint8_t* row = b.Row(y);
    for (int i = 0; i < 3 * b.Width(); ++i) h = (h ^ row[i]) * 1099511628211ull;
  }
  return h;
}

// One row of the table: a label for failure messages, the changes applied on top of the complete
// default set, and the expected digest.
struct PinCase {
  const char* name;
  std::function<void(TFilterSet&)> set;
  uint64_t digest;
};

// Built once as a function-local static, so both tests see the same cases in the same order. The
// second test relies on that order when it indexes reference by position.
const std::vector<PinCase>& Cases() {
  static const std::vector<PinCase> cases = {
      {"typical", [](TFilterSet& s) { test::ApplyTypical(s); }, 0x410a7d368094e688ull},
      {"plain increase", [](TFilterSet& s) { test::ApplyTypical(s); s.SaturationMode = 0; s.Saturation = 60; }, 0xdf01747bd9154d8eull},
      {"balanced strong, Farbton-Kontrolle",
       [](TFilterSet& s) {
         test::ApplyTypical(s); s.Saturation = 90; s.Tonecontrol = true; s.Red = 25; s.Green = 5; s.Blue = -20;
       }, 0x163bd4609de9ba13ull},
      {"decrease", [](TFilterSet& s) { test::ApplyTypical(s); s.SaturationMode = 0; s.Saturation = -45; }, 0x9c12fc2389985381ull},
      {"decrease protected",
       [](TFilterSet& s) { test::ApplyTypical(s); s.Aperture = 20; s.Saturation = -30; s.Tonecontrol = true; }, 0x7436df51bad41fc4ull},
      {"diff. A bands",
       [](TFilterSet& s) {
         test::ApplyTypical(s); s.SaturationMode = 2;
         s.SaturationR = 40; s.SaturationY = -30; s.SaturationG = 25; s.SaturationB = -60;
       }, 0xc8d0055756d20abcull},
      {"diff. B bands",
       [](TFilterSet& s) {
         test::ApplyTypical(s); s.SaturationMode = 3;
         s.SaturationO = 50; s.SaturationG2 = -40; s.SaturationS = 30; s.SaturationM = -20;
       }, 0x50625cedd360bd8dull},
      {"luma mode", [](TFilterSet& s) { test::ApplyTypical(s); s.YCbCr = true; s.Aperture = 12; s.Saturation = 30; }, 0x1de297d0ebb21c81ull},
      {"curves",
       [](TFilterSet& s) {
         // Unlike the other cases this one skips ApplyTypical. It starts from CompleteDefault with
         // only the settings listed here.
         s.Aperture = 5; s.Balance = 40; s.Threshold = 180; s.LocalContStrength = 30;
         s.LocContPosition = 100; s.LocContWidth = 150; s.ContAdjustment = 20; s.GradLightsDamp = 20;
         s.Mids = 90; s.BlackR = 3; s.BlackG = 8; s.BlackB = 12;
       }, 0x0acf1aebf7f627fbull},
      {"bw neutral, sepia", [](TFilterSet& s) { test::ApplyTypical(s); s.MixIndex = 2; s.ToneIndex = 3; s.ToneStrength = 100; }, 0x81098210315766ceull},
      {"bw own mix and toning",
       [](TFilterSet& s) {
         test::ApplyTypical(s); s.MixIndex = 1; s.MixRed = 500; s.MixGreen = 300; s.MixBlue = 200; s.MixStrength = 800;
         s.ToneIndex = 1; s.ToneBlackHue = 220; s.ToneBlackSat = 30; s.ToneWhiteHue = 40; s.ToneWhiteSat = 10;
       }, 0xaec231d3af58f6c5ull},
      {"bw original colour share",
       [](TFilterSet& s) { test::ApplyTypical(s); s.MixIndex = 4; s.ToneIndex = 2; s.ToneStrength = 60; }, 0x16f65f4e5de013d2ull},
      {"bw in luma mode", [](TFilterSet& s) { test::ApplyTypical(s); s.YCbCr = true; s.MixIndex = 3; }, 0x1fe551552317f029ull},
      {"fill light and lights",
       [](TFilterSet& s) {
         test::ApplyTypical(s); s.FillLight = 80; s.FillSaturation = 30; s.LightsExposure = -50; s.LightsSaturation = -20;
       }, 0xee4ae967f9273825ull},
      {"fill light in luma mode",
       [](TFilterSet& s) { test::ApplyTypical(s); s.YCbCr = true; s.FillLight = 60; s.LightsExposure = 40; }, 0xbce574485709ab40ull},
      {"vignette", [](TFilterSet& s) { test::ApplyTypical(s); s.VignettingStrength = 60; }, 0xd1e16cddde1e3e14ull},
      {"clarity", [](TFilterSet& s) { test::ApplyTypical(s); s.ClarityStrength = 50; }, 0x1f331c9bc81e9cccull},
      {"spectral",
       [](TFilterSet& s) { test::ApplyTypical(s); s.SpHue = 210; s.SpWidth = 60; s.SpSat = 130; s.SpLight = 90; s.SpTrans = 10; }, 0xaac1788eadd2355dull},
  };
  return cases;
}

TEST(ColourBytes, EveryFilterSetGivesItsPinnedBytes) {
  const Bitmap picture = test::AllValuesPicture();
  for (const PinCase& c : Cases()) {
    TFilterSet s = test::CompleteDefault();
    // Each case starts from a fresh complete default, so settings from one case never carry over
    // into the next.
    c.set(s);
    const Bitmap out = test::Processed(s, picture);
    char hex[24];
    // The digest is also printed in the same hex form as the table, so a mismatch can be compared
    // with the literal at a glance.
    std::snprintf(hex, sizeof hex, "0x%016llx", static_cast<unsigned long long>(Digest(out)));
    EXPECT_EQ(Digest(out), c.digest) << c.name << ": " << hex;
    // Catches a case whose settings have no effect, which would otherwise just pin the input
    // picture's own digest.
    EXPECT_NE(out, picture) << c.name;
  }
}

// The batch stages run on whichever instruction set the processor offers; each one must give the
// pinned bytes, with any number of threads.
TEST(ColourBytes, EveryInstructionSetGivesThePinnedBytes) {
  // A 128 x 96 picture. Its reference digests are taken first under the normal dispatch, and every
  // forced target below must match them.
  const Bitmap picture = test::AllValuesPicture(128, 96);
  std::vector<uint64_t> reference;
  for (const PinCase& c : Cases()) {
    TFilterSet s = test::CompleteDefault();
    c.set(s);
    reference.push_back(Digest(test::Processed(s, picture)));
  }
  const std::vector<int64_t> targets = hwy::SupportedAndGeneratedTargets();
  ASSERT_FALSE(targets.empty());
  for (const int64_t target : targets) {
    // Forces dispatch to this one target. ColourRowsTarget must then report the same name, which
    // shows that the batch code really runs on it.
    hwy::SetSupportedTargetsForTest(target);
    ASSERT_STREQ(ColourRowsTarget(), hwy::TargetName(target));
    for (size_t i = 0; i < Cases().size(); ++i) {
      TFilterSet s = test::CompleteDefault();
      Cases()[i].set(s);
      // Thread counts 1 and 3 must give the same digest on this target before that digest is
      // compared with the reference.
      test::ExpectSameForAnyThreadCount([&] { return Digest(test::Processed(s, picture)); }, {1, 3});
      EXPECT_EQ(Digest(test::Processed(s, picture)), reference[i]) << Cases()[i].name << " on " << hwy::TargetName(target);
    }
  }
  // 0 lifts the forcing, so later tests run with normal dispatch.
  hwy::SetSupportedTargetsForTest(0);
}

}  // namespace
}  // namespace kv
