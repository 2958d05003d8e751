#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "EngineTestUtil.h"
#include "hwy/targets.h"
#include "base/Parallel.h"
#include "engine/MaskFunctions.h"
#include "engine/Masks.h"
#include "tests/common/PinnedBytes.h"
#include "tests/common/ThreadCounts.h"

namespace kv {
namespace {

Plane16 Impulse(int w, int h) {
  Plane16 p(w, h);
  p.At(w / 2, h / 2) = 60000;
  return p;
}

TEST(BlurPlane, LargeXLeavesThePlaneAndUniformStaysUniform) {
  Plane16 p = Impulse(20, 10);
  const Plane16 before = p;
  BlurPlane(p, Rect{0, 0, 20, 10}, 8);  // 4x = 32 >= W + H = 30
  EXPECT_EQ(p, before);
  Plane16 flat(40, 30);
  for (auto& v : flat.values) v = 1234;
  const Plane16 flatBefore = flat;
  BlurPlane(flat, Rect{0, 0, 40, 30}, 2);
  EXPECT_EQ(flat, flatBefore);
}

TEST(BlurPlane, SpreadsSymmetricallyAndOnlyInsideTheRectangle) {
  Plane16 p = Impulse(41, 41);
  BlurPlane(p, Rect{0, 0, 41, 41}, 2);
  EXPECT_LT(p.At(20, 20), 60000);
  EXPECT_GT(p.At(20, 20), p.At(21, 20));
  EXPECT_GT(p.At(21, 20), p.At(22, 20));
  EXPECT_NEAR(p.At(19, 20), p.At(21, 20), 1);
  EXPECT_NEAR(p.At(20, 19), p.At(20, 21), 1);
  Plane16 q = Impulse(41, 41);
  q.At(0, 0) = 500;
  BlurPlane(q, Rect{10, 10, 30, 30}, 2);
  EXPECT_EQ(q.At(0, 0), 500);
  EXPECT_EQ(q.At(5, 20), 0);
}

TEST(BlurPlane, ResultDoesNotDependOnTheNumberOfThreads) {
  Plane8 a(300, 200);
  for (size_t i = 0; i < a.values.size(); ++i) a.values[i] = static_cast<uint8_t>((i * 2654435761u) >> 24);
  test::ExpectSameForAnyThreadCount([&] {
    Plane8 b = a;
    BlurPlane(b, Rect{3, 4, 290, 199}, 30);
    return b;
  });
}

TEST(EdgePlane, UniformIsZeroAndAStepIsFound) {
  Plane16 flat(10, 8);
  for (auto& v : flat.values) v = 999;
  const Plane16 e = EdgePlane(flat, Rect{0, 0, 10, 8});
  for (auto v : e.values) EXPECT_EQ(v, 0);
  Plane8 step(10, 8);
  for (int y = 0; y < 8; ++y)
    for (int x = 5; x < 10; ++x) step.At(x, y) = 200;
  const Plane8 se = EdgePlane(step, Rect{0, 0, 10, 8});
  EXPECT_EQ(se.At(4, 3), 200);
  EXPECT_EQ(se.At(5, 3), 200);
  EXPECT_EQ(se.At(2, 3), 0);
  EXPECT_EQ(se.At(4, 0), 200) << "the first row copies the second";
  Plane8 spike(5, 5);
  spike.At(2, 2) = 100;
  EXPECT_EQ(EdgePlane(spike, Rect{0, 0, 5, 5}).At(2, 2), 255) << "limited to the type";
}

TEST(SharpenPlane16, UniformUnchangedAndEdgesSteepened) {
  Plane16 flat(30, 20);
  for (auto& v : flat.values) v = 40000;
  const Plane16 before = flat;
  SharpenPlane16(flat, Rect{0, 0, 30, 20}, 3);
  EXPECT_EQ(flat, before);
  Plane16 step(30, 20);
  for (int y = 0; y < 20; ++y)
    for (int x = 15; x < 30; ++x) step.At(x, y) = 65000;
  SharpenPlane16(step, Rect{0, 0, 30, 20}, 3);
  EXPECT_EQ(step.At(15, 10), 65535) << "overshoot is clamped";
  EXPECT_EQ(step.At(14, 10), 0);
}

TEST(ShadowMask, NeutralModeOfAUniformPictureIsItsLuma) {
  const Bitmap picture = test::Uniform(40, 30, 100, 150, 200);
  Plane16 shadow;
  Plane8 halo;
  BuildShadowMasks(picture, picture.Bounds(), 20, 0, shadow, halo);
  // Luma of (100, 150, 200): 29.9 + 88.05 + 22.8 = 140.75, on the mask's scale x 256 = 36032.
  const uint16_t luma = 36032;
  for (auto v : shadow.values) ASSERT_EQ(v, luma);
  for (auto v : halo.values) ASSERT_EQ(v, 0);
  for (int mode : {1, 2}) {
    BuildShadowMasks(picture, picture.Bounds(), 20, mode, shadow, halo);
    EXPECT_EQ(shadow.At(10, 10), luma) << mode;
  }
}

TEST(ClarityPlanes, UniformPictureHasNoGain) {
  Plane8 base, gain;
  const Bitmap picture = test::Uniform(50, 40, 90, 90, 90);
  BuildClarityPlanes(picture, picture.Bounds(), base, gain);
  for (auto v : gain.values) ASSERT_EQ(v, 0);
  EXPECT_EQ(base.At(25, 20), 90);
  EXPECT_EQ(ClarityGain(2), 0);
  EXPECT_EQ(ClarityGain(3), 12);
  EXPECT_EQ(ClarityGain(24), 255);
  EXPECT_EQ(ClarityGain(61), 252);
  EXPECT_EQ(ClarityGain(146), 0);
}

// Grey pictures under the lights at -1.0 (a gain of 2^-1.5 = 0.35355) from the level 0.5, with the
// reset gradation (4.1 stops, damping 0.5). The values were worked out in double precision with a
// separate model: the display value of a linear value y is log10(b / K + 1) / Hc with
// b = y / (1 + A t), t = y ((y - 1) Dq + 1), K = 1 / (2^4.1 - 1), A = 2^0.5 - 1, Dq = 0.8333 and
// Hc = log10(1 / ((1 + A) K) + 1); the linear value of a display value was found by bisection on
// that function (0.5 gives 0.15939). On a uniform picture the mask luma is the grey itself.
TEST(FillLight, LightsBlendWithTheWorkedWeight) {
  TFilterSet s = test::CompleteDefault();
  s.LightsExposure = -100;  // -1.0: darken the lights
  s.LightsLevel = 50;
  struct Case {
    int grey, expected;
  };
  const Case cases[] = {
      // 191/255 = 0.74902 is 0.37222 linear, 0.13160 with the gain, shown as 0.44829 (114.31);
      // t = (0.74902 - 0.5) / 0.5 = 0.49804, w = t^2 (2 - t^2) = 0.43456:
      // 0.43456 x 114.31 + 0.56544 x 191 = 157.68.
      {191, 158},
      // White: t = 1, w = 1, the full lights value: 1.0 linear x 0.35355 shown as 0.73362 (187.07).
      {255, 187},
      // 130/255 = 0.50980: t = 0.01961, w = 0.00077; 0.00077 x 66.97 + 0.99923 x 130 = 129.95.
      {130, 130},
      // At and below the level nothing: t <= 0.
      {127, 127},
  };
  for (const Case& c : cases) {
    const auto grey = static_cast<uint8_t>(c.grey);
    EXPECT_EQ(test::Processed(s, test::Uniform(30, 20, grey, grey, grey)).Pixel(15, 10).g, c.expected) << c.grey;
  }
}

TEST(FillLight, BrightensShadowsOnlyAndIsOffWithoutAnAmount) {
  Bitmap picture(60, 40);
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 60; ++x) {
      const uint8_t v = x < 30 ? 30 : 220;
      picture.SetPixel(x, y, v, v, v);
    }
  TFilterSet s = test::CompleteDefault();
  s.FillLevel = 55;
  TProcess off = test::LoadedEngine(s, picture);
  Bitmap unchanged = picture;
  off.Process(unchanged, unchanged.Bounds(), 10);
  EXPECT_EQ(unchanged, picture);
  EXPECT_EQ(off.MaskBuilds(), 0) << "no mask without fill light or lights";

  s.FillLight = 100;
  const Bitmap out = test::Processed(s, picture);
  EXPECT_GT(out.Pixel(5, 20).g, 60) << "the dark half is lifted";
  EXPECT_EQ(out.Pixel(55, 20).g, 220) << "a mask luma above the level gets nothing";
}

TEST(FillLight, MasksAreCachedOnTheirKeys) {
  const Bitmap picture = test::AllValuesPicture(64, 64);
  TFilterSet s = test::CompleteDefault();
  s.FillLight = 50;
  TProcess e = test::LoadedEngine(s, picture);
  Bitmap out = picture;
  e.Process(out, out.Bounds(), 10);
  EXPECT_EQ(e.MaskBuilds(), 1);
  e.Params().FillLight = 1.2f;
  e.Params().FillLevel = 0.7f;
  e.Params().FillSaturation = 0.3f;
  out = picture;
  e.Process(out, out.Bounds(), 10);
  EXPECT_EQ(e.MaskBuilds(), 1) << "amounts and levels do not touch the mask";
  out = picture;
  e.Process(out, Rect{5, 5, 20, 20}, 10);
  EXPECT_EQ(e.MaskBuilds(), 1) << "a rectangle inside the cached one reuses it";
  e.Params().FillResolution = 40;
  e.Process(out, out.Bounds(), 10);
  EXPECT_EQ(e.MaskBuilds(), 2);
  e.Params().FillMM = 1;
  e.Process(out, out.Bounds(), 10);
  EXPECT_EQ(e.MaskBuilds(), 3);
  e.ResetCaches();
  e.Process(out, out.Bounds(), 10);
  EXPECT_EQ(e.MaskBuilds(), 4);
}

TEST(FillLight, NegativeLevelShowsTheMaskAsGrey) {
  const Bitmap picture = test::AllValuesPicture(32, 32);
  TFilterSet s = test::CompleteDefault();
  TProcess e = test::LoadedEngine(s, picture);
  e.Params().FillLight = 0.01f;
  e.Params().FillLevel = -0.01f;
  Bitmap out = picture;
  e.Process(out, out.Bounds(), 10);
  for (int y = 0; y < 32; y += 4)
    for (int x = 0; x < 32; x += 4) {
      const auto p = out.Pixel(x, y);
      ASSERT_EQ(p.r, p.g);
      ASSERT_EQ(p.g, p.b);
    }
  EXPECT_EQ(test::Processed(s, picture, 5), picture) << "stage 5 has no masks";
}

TEST(Clarity, UniformPictureUnchangedAndStageSixSkipsIt) {
  TFilterSet s = test::CompleteDefault();
  s.ClarityStrength = 100;
  const Bitmap flat = test::Uniform(40, 40, 120, 80, 60);
  EXPECT_EQ(test::Processed(s, flat), flat);
  // Big enough that the clarity blurs act (their time constant is a share of W + H).
  Bitmap textured(400, 300);
  for (int y = 0; y < 300; ++y)
    for (int x = 0; x < 400; ++x) {
      const uint8_t v = static_cast<uint8_t>(110 + ((x / 2 + y / 2) % 2) * 12);
      textured.SetPixel(x, y, v, v, v);
    }
  const Bitmap boosted = test::Processed(s, textured);
  EXPECT_NE(boosted, textured);
  EXPECT_EQ(test::Processed(s, textured, 6), textured);
}

// The mask planes' exact values, pinned from the straightforward loops: every mode at a fine and a
// coarse resolution, on the whole picture and on a rectangle (the loupe's parts), and the clarity
// planes. Odd sizes leave partial vector blocks at the right and bottom.
TEST(ShadowMask, EveryModeAndResolutionGivesItsPinnedPlanes) {
  const Bitmap picture = test::PinPicture(317, 211);
  struct Case {
    int resolution, mode;
    Rect rect;
    uint64_t pin;
  };
  const Rect whole = picture.Bounds(), part{19, 7, 250, 190};
  const Case cases[] = {
      {20, 0, whole, 0x7fdb21a3347bde74ull}, {5, 0, whole, 0xaf38fcde7d1ecd96ull},
      {60, 0, whole, 0x2ea278ec9488a8c1ull}, {20, 1, whole, 0xfd9ff6ad6320317bull},
      {20, 2, whole, 0xbfea5e6027c31691ull}, {7, 1, whole, 0xa41358891c8e1185ull},
      {20, 0, part, 0x14d9d046f49ce655ull},  {33, 2, part, 0x452aab7d83d8faecull},
  };
  test::PinCheck check;
  check.Input(test::HashOf(picture));
  for (const Case& c : cases) {
    const std::string name = "resolution " + std::to_string(c.resolution) + " mode " + std::to_string(c.mode) +
                             (c.rect == whole ? "" : " part");
    check.ExpectOnThreads(name, c.pin, [&] {
      Plane16 shadow;
      Plane8 halo;
      BuildShadowMasks(picture, c.rect, c.resolution, c.mode, shadow, halo);
      return test::PinHash().Add(shadow).Add(halo).Value();
    });
  }
  for (const Rect& rect : {whole, part})
    check.ExpectOnThreads(rect == whole ? "clarity" : "clarity part", rect == whole ? 0x4abc9b773c2262f3ull : 0xa175bf8af0662130ull, [&] {
      Plane8 base, gain;
      BuildClarityPlanes(picture, rect, base, gain);
      return test::PinHash().Add(base).Add(gain).Value();
    });
}

// The pixel rows of the masks run on whichever instruction set the processor offers; each one
// must give the pinned planes.
TEST(ShadowMask, EveryInstructionSetGivesThePinnedPlanes) {
  const Bitmap picture = test::PinPicture(317, 211);
  struct Case {
    int mode;
    Rect rect;
    uint64_t pin;
  };
  const Case cases[] = {{0, picture.Bounds(), 0x7fdb21a3347bde74ull}, {2, picture.Bounds(), 0xbfea5e6027c31691ull},
                        {0, Rect{19, 7, 250, 190}, 0x14d9d046f49ce655ull}};
  const std::vector<int64_t> targets = hwy::SupportedAndGeneratedTargets();
  ASSERT_FALSE(targets.empty());
  for (const int64_t target : targets) {
    hwy::SetSupportedTargetsForTest(target);
    for (const Case& c : cases) {
      Plane16 shadow;
      Plane8 halo;
      BuildShadowMasks(picture, c.rect, 20, c.mode, shadow, halo);
      EXPECT_EQ(test::Hex(test::PinHash().Add(shadow).Add(halo).Value()), test::Hex(c.pin))
          << "mode " << c.mode << " on " << hwy::TargetName(target);
    }
  }
  hwy::SetSupportedTargetsForTest(0);
}

// The planes kept from one build to the next (the engine's masks and working planes) give what
// fresh ones give, after a build of another mode, another rectangle or another picture size.
TEST(ShadowMask, KeptPlanesGiveWhatFreshPlanesGive) {
  const Bitmap large = test::PinPicture(241, 163), small = test::PinPicture(97, 61);
  struct Build {
    const Bitmap* picture;
    Rect rect;
    int resolution, mode;
  };
  const Build builds[] = {{&large, large.Bounds(), 20, 1}, {&large, Rect{30, 20, 200, 150}, 20, 0},
                          {&large, large.Bounds(), 9, 2},  {&small, small.Bounds(), 20, 0},
                          {&small, Rect{1, 1, 3, 60}, 20, 1}, {&large, Rect{40, 10, 120, 90}, 15, 0}};
  Plane16 shadow;
  Plane8 halo;
  MaskScratch scratch;
  for (const Build& b : builds) {
    SCOPED_TRACE(b.rect.right);
    BuildShadowMasks(*b.picture, b.rect, b.resolution, b.mode, shadow, halo, scratch);
    Plane16 freshShadow;
    Plane8 freshHalo;
    BuildShadowMasks(*b.picture, b.rect, b.resolution, b.mode, freshShadow, freshHalo);
    EXPECT_TRUE(shadow == freshShadow);
    EXPECT_TRUE(halo == freshHalo);
  }
}

// The blur alone on both plane types, where a rectangle leaves the plane's border untouched.
TEST(BlurPlane, GivesItsPinnedValues) {
  const Bitmap picture = test::PinPicture(203, 131);
  Plane16 wide(picture.Width(), picture.Height());
  Plane8 narrow(picture.Width(), picture.Height());
  for (int y = 0; y < picture.Height(); ++y)
    for (int x = 0; x < picture.Width(); ++x) {
      const auto p = picture.Pixel(x, y);
      wide.At(x, y) = static_cast<uint16_t>(p.r * 251 + p.b);
      narrow.At(x, y) = p.g;
    }
  test::PinCheck check;
  check.Input(test::PinHash().Add(wide).Value());
  check.Input(test::PinHash().Add(narrow).Value());
  struct Case {
    int x;
    Rect rect;
    uint64_t pin16, pin8;
  };
  const Case cases[] = {{20, {0, 0, 203, 131}, 0x0694b8ac67bbac39ull, 0xf329e9f0b0b1c24aull},
                        {3, {0, 0, 203, 131}, 0xabe253d4e3c27c9dull, 0xa480a446caf66828ull},
                        {40, {5, 9, 180, 120}, 0x24a4b131781bdbb4ull, 0xa3b29688a0076c3bull}};
  for (const Case& c : cases) {
    const std::string name = "x " + std::to_string(c.x);
    check.ExpectOnThreads(name + " 16 bits", c.pin16, [&] {
      Plane16 p = wide;
      BlurPlane(p, c.rect, c.x);
      return test::PinHash().Add(p).Value();
    });
    check.ExpectOnThreads(name + " 8 bits", c.pin8, [&] {
      Plane8 p = narrow;
      BlurPlane(p, c.rect, c.x);
      return test::PinHash().Add(p).Value();
    });
  }
}

}  // namespace
}  // namespace kv
