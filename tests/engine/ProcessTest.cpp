/*
 * Tests of the pixel engine TProcess. Each test loads an engine from a filter set, mostly a
 * CompleteDefault set with a few sliders moved and passed through test::LoadedEngine. It then
 * either builds the curves for a cut stage with BuildTables and reads them back through
 * CurveValue, or runs Process on a bitmap and compares pixels, histograms or a pinned hash. The
 * stage number bounds how far the pipeline goes: 0 leaves the picture alone, 10 is the highest the
 * tests use, and the stages between show where a setting first takes effect. Further tests cover
 * ProbePixel, partial filter sets and how the optical centre follows scaling, turning and copying.
 */
#include "engine/Process.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "base/Parallel.h"
#include "EngineTestUtil.h"
#include "tests/common/PinnedBytes.h"
#include "tests/common/ThreadCounts.h"

namespace kv {
namespace {

using test::AllValuesPicture;
using test::CompleteDefault;
using test::Processed;

// Every cut from 0 to 10 must give the picture back byte for byte, so the default set has to be
// neutral at each stage, not just at the end.
TEST(Process, NeutralSetMapsEveryPictureOntoItself) {
  const Bitmap picture = AllValuesPicture();
  for (int stage = 0; stage <= 10; ++stage)
    EXPECT_EQ(Processed(CompleteDefault(), picture, stage), picture) << "stage " << stage;
}

// The moved sliders do change the picture at stage 10, as the last check shows, so the stage-0
// check cannot pass merely because the settings are neutral.
TEST(Process, StageZeroIsTheIdentityWhateverTheSettings) {
  TFilterSet s = CompleteDefault();
  s.Aperture = 15;
  s.BlackG = 30;
  s.Red = 40;
  s.Mids = 90;
  s.Balance = 30;
  s.LocalContStrength = 60;
  s.Gradation = 60;
  const Bitmap picture = AllValuesPicture();
  EXPECT_EQ(Processed(s, picture, 0), picture);
  EXPECT_NE(Processed(s, picture, 10), picture);
}

// For each case and stage, every curve of every level and channel must be non-decreasing from byte
// 0 to 255 and never below zero. ASSERT stops at the first break, so one bad curve does not flood
// the output.
TEST(Process, CurvesNeverDecrease) {
  struct Case { const char* what; void (*change)(TFilterSet&); };
  const Case cases[] = {
      {"strong contrast curve", [](TFilterSet& s) { s.LocalContStrength = 80; s.LocContWidth = 2; s.LocContPosition = 40; }},
      {"negative contrast curve", [](TFilterSet& s) { s.LocalContStrength = -40; s.LocContWidth = 2; }},
      {"spread highlights", [](TFilterSet& s) { s.Balance = 50; s.Threshold = 150; s.Aperture = 20; }},
      {"compressed highlights", [](TFilterSet& s) { s.Balance = -50; s.Aperture = 30; }},
      {"mids and blacks", [](TFilterSet& s) { s.Mids = 78; s.BlackR = 128; s.Blue = -120; }},
      {"vignette", [](TFilterSet& s) { s.VignettingStrength = -400; s.Aperture = -10; }},
  };
  for (const auto& c : cases) {
    TFilterSet s = CompleteDefault();
    c.change(s);
    const Bitmap picture = AllValuesPicture(64, 64);
    // Each stage gets its own freshly loaded engine, so tables built for one stage are never read
    // for another.
    for (int stage : {1, 3, 4, 5, 10}) {
      TProcess e = test::LoadedEngine(s, picture);
      e.BuildTables(stage);
      for (int level = 0; level < e.LevelCount(); ++level)
        for (int ch = 0; ch < 3; ++ch)
          for (int i = 1; i < 256; ++i) {
            ASSERT_GE(e.CurveValue(ch, level, i), e.CurveValue(ch, level, i - 1))
                << c.what << " stage " << stage << " channel " << ch << " value " << i;
            ASSERT_GE(e.CurveValue(ch, level, i), 0.0f);
          }
    }
  }
}

// A black point of 40 on all three channels: bytes 0 to 40 must give exactly 0, and byte 41 must
// already be above it.
TEST(Process, BlackPointMapsEverythingUpToItToBlack) {
  TFilterSet s = CompleteDefault();
  s.BlackR = s.BlackG = s.BlackB = 40;
  TProcess e = test::LoadedEngine(s, AllValuesPicture(8, 8));
  e.BuildTables(kStageHistograms);
  for (int ch = 0; ch < 3; ++ch) {
    for (int i = 0; i <= 40; ++i) EXPECT_EQ(e.CurveValue(ch, 0, i), 0.0f) << i;
    EXPECT_GT(e.CurveValue(ch, 0, 41), 0.0f);
    // No rescaling: white loses what the black point subtracts in the linear domain. With the
    // reset gradation 40/255 is 0.0300830 linear, so white is 0.9699170 linear, shown as 0.9947167
    // (worked in double precision with a separate model of the gradation, see the test below).
    EXPECT_NEAR(e.CurveValue(ch, 0, 255), 0.9947167, 1e-6);
  }
  // Stage 1 knows no black points yet.
  e.BuildTables(1);
  // At stage 1 the black point is not in the curve yet, so byte 20, which the full build sends to
  // 0, stays positive.
  EXPECT_GT(e.CurveValue(0, 0, 20), 0.0f);
}

TEST(Process, BrighteningAndColourCorrectionAreExposureGainsInTheLinearDomain) {
  TFilterSet s = CompleteDefault();
  s.Aperture = 8;   // 0.8 units = 1.2 stops
  s.Red = 40;       // +0.6 stops on red
  s.Blue = -20;
  TProcess e = test::LoadedEngine(s, AllValuesPicture(8, 8));
  // The gains are 2^(1.5 x 1.2) = 3.48220 for red, 2^(1.5 x 0.8) = 2.29740 for green and
  // 2^(1.5 x 0.6) = 1.86607 for blue. The expected values were worked out in double precision with
  // a separate model of the reset gradation (4.1 stops, damping 0.5): the display value of a linear
  // y is log10(b / K + 1) / Hc with b = y / (1 + A t), t = y ((y - 1) Dq + 1) below 1 and 1 above,
  // K = 1 / (2^4.1 - 1), A = 2^0.5 - 1, Dq = 0.8333, Hc = log10(1 / ((1 + A) K) + 1); the linear
  // value of a byte was found by bisection on that function. Red at 200 passes white: the curves
  // are not clipped before the pixel is.
  struct Point {
    // linear is the value the expected outputs were worked from; red, green and blue are the curve
    // outputs expected for this byte.
    int byte;
    double linear, red, green, blue;
  };
  const Point points[] = {
      {0, 0, 0, 0, 0},
      {17, 0.0113339, 0.1952207, 0.1390897, 0.1164675},
      {64, 0.0548745, 0.5510952, 0.4370632, 0.3847650},
      {128, 0.1605256, 0.8665784, 0.7462559, 0.6838327},
      {200, 0.4191946, 1.1399484, 0.9934547, 0.9512720},
  };
  // Stages 3 and 10 must give the same level-0 values, so for this set no later step changes these
  // curves once the gains are in. Red adds 40/100 to the aperture's 0.8 units (1.2 units), and
  // blue subtracts 0.2 (0.6 units).
  for (int stage : {3, 10}) {
    e.BuildTables(stage);
    for (const Point& p : points) {
      EXPECT_NEAR(e.CurveValue(0, 0, p.byte), p.red, 2e-6) << p.byte << " at stage " << stage;
      EXPECT_NEAR(e.CurveValue(1, 0, p.byte), p.green, 2e-6) << p.byte << " at stage " << stage;
      EXPECT_NEAR(e.CurveValue(2, 0, p.byte), p.blue, 2e-6) << p.byte << " at stage " << stage;
    }
  }
  // Stage 2 stops before the gains.
  e.BuildTables(2);
  // At stage 2 the curve is still the plain ramp byte / 255, so 100 gives 0.392157.
  EXPECT_NEAR(e.CurveValue(0, 0, 100), 100 / 255.0, 1e-6);
}

TEST(Process, MidsBendTheCurveAndKeepTheEnds) {
  TFilterSet s = CompleteDefault();
  s.Mids = 100;  // engine value (255 - 100) / 127 = 1.22
  TProcess e = test::LoadedEngine(s, AllValuesPicture(8, 8));
  e.BuildTables(kStageHistograms);
  EXPECT_NEAR(e.CurveValue(1, 0, 0), 0.0f, 1e-6);
  EXPECT_NEAR(e.CurveValue(1, 0, 255), 1.0f, 1e-6);
  // Byte 64 sits at 0.25098 on the ramp. With mids of 1.22 it must come out lower, while both ends
  // stay fixed at 0 and 1.
  EXPECT_LT(e.CurveValue(1, 0, 64), 64 / 255.0f) << "slider below 128: mids above 1 lower the shadows";
  s.Mids = 160;
  TProcess e2 = test::LoadedEngine(s, AllValuesPicture(8, 8));
  e2.BuildTables(kStageHistograms);
  EXPECT_GT(e2.CurveValue(1, 0, 64), 64 / 255.0f) << "slider above 128 lifts the shadows";
  // Stage 3 does not yet apply the mids.
  e.BuildTables(3);
  // The engine built with Mids = 100 again, now cut at stage 3: byte 64 must still read exactly 64
  // / 255.
  EXPECT_NEAR(e.CurveValue(1, 0, 64), 64 / 255.0f, 1e-6);
}

// Without a vignette there is a single level. A vignette strength of 100 gives 64 levels: level 0
// must match the unvignetted curve, and the outermost level 63 must be brighter at byte 100.
TEST(Process, LevelCountFollowsTheVignette) {
  TFilterSet s = CompleteDefault();
  const Bitmap picture = AllValuesPicture(8, 8);
  TProcess e = test::LoadedEngine(s, picture);
  e.BuildTables(10);
  EXPECT_EQ(e.LevelCount(), 1);
  s.VignettingStrength = 100;
  TProcess v = test::LoadedEngine(s, picture);
  v.BuildTables(10);
  EXPECT_EQ(v.LevelCount(), 64);
  EXPECT_EQ(v.CurveValue(0, 0, 100), e.CurveValue(0, 0, 100)) << "level 0 carries no offset";
  EXPECT_GT(v.CurveValue(0, 63, 100), e.CurveValue(0, 0, 100));
}

// A stage-10 run with many features switched on must give the same pixels and histograms for every
// thread count the helper tries. The last check shows the run does change the picture, so agreeing
// on an unchanged picture cannot pass the test.
TEST(Process, ResultDoesNotDependOnTheNumberOfThreads) {
  TFilterSet s = CompleteDefault();
  s.Aperture = 8; s.Gradation = 45; s.BlackG = 6; s.Red = 10; s.Blue = -10; s.Mids = 118;
  s.Saturation = 20; s.SaturationMode = 1; s.Tonecontrol = true; s.Balance = 20;
  s.LocalContStrength = 30; s.VignettingStrength = 80; s.SpWidth = 60; s.SpHue = 30;
  s.SpSat = 150; s.SpLight = 80; s.SpTrans = 10;
  const Bitmap picture = AllValuesPicture(300, 257);
  auto run = [&] {
    TProcess engine = test::LoadedEngine(s, picture);
    Bitmap b = picture;
    engine.Process(b, b.Bounds(), 10);
    return std::pair(b, engine.Histograms());
  };
  test::ExpectSameForAnyThreadCount(run);
  EXPECT_NE(run().first, picture);
}

// The colours come in blocks (red steps of 12 every three columns, green steps of 10 every two
// rows, blue one of seven values of 36), so many pixels share a colour. Processing each pixel as
// its own 1x1 rectangle must give the same bytes as one whole pass.
TEST(Process, RepeatedColoursGiveTheSameResultAsPixelByPixel) {
  // Many repeats of few colours, as in photographs: results of earlier pixels are reused.
  Bitmap picture(64, 48);
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x)
      picture.SetPixel(x, y, static_cast<uint8_t>((x / 3) * 12), static_cast<uint8_t>((y / 2) * 10),
                       static_cast<uint8_t>(((x + y) % 7) * 36));
  TFilterSet s = CompleteDefault();
  s.Aperture = 8; s.Gradation = 45; s.BlackG = 6; s.Red = 10; s.Blue = -10; s.Mids = 118;
  s.Saturation = 20; s.SaturationMode = 1; s.Tonecontrol = true; s.SpWidth = 60; s.SpSat = 150;
  TProcess e = test::LoadedEngine(s, picture);
  Bitmap whole = picture;
  e.Process(whole, whole.Bounds(), 9);
  Bitmap single = picture;
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x) e.Process(single, Rect{x, y, x + 1, y + 1}, 9);
  EXPECT_EQ(whole, single);
}

// Only pixels in columns 10 to 19 and rows 5 to 14 may change. Something inside must change, or
// the outside check would prove nothing.
TEST(Process, RectangleLimitsTheWork) {
  TFilterSet s = CompleteDefault();
  s.Aperture = 10;
  const Bitmap picture = AllValuesPicture(40, 30);
  TProcess e = test::LoadedEngine(s, picture);
  Bitmap out = picture;
  e.Process(out, Rect{10, 5, 20, 15}, 10);
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x) {
      const bool inside = x >= 10 && x < 20 && y >= 5 && y < 15;
      if (!inside) {
        ASSERT_EQ(out.Pixel(x, y), picture.Pixel(x, y)) << x << "," << y;
      }
    }
  EXPECT_NE(out, picture);
  Bitmap untouched = picture;
  // Left equals right here, so the rectangle has width 0 and Process must change nothing.
  e.Process(untouched, Rect{5, 5, 5, 9}, 10);  // empty
  EXPECT_EQ(untouched, picture);
}

// The 4x2 picture has seven pixels (10, 20, 30) and one (255, 0, 10). The input histograms are
// filled by loading, before any Process call, and InSum[256] holds the pixel count.
TEST(Process, HistogramsCountInputAndOutput) {
  Bitmap picture(4, 2);
  picture.Fill(10, 20, 30);
  picture.SetPixel(0, 0, 255, 0, 10);
  TProcess e = test::LoadedEngine(CompleteDefault(), picture);
  const THistograms& h = e.Histograms();
  EXPECT_EQ(h.InSum[256], 8u);
  EXPECT_EQ(h.InR[10], 7u);
  EXPECT_EQ(h.InR[255], 1u);
  EXPECT_EQ(h.InSum[10], 7u + 1u);  // seven red tens and one blue ten
  Bitmap out = picture;
  e.Process(out, out.Bounds(), 9);
  // The default set is neutral, so at stage 10 the seven red tens stay 10 and the seven green
  // twenties land in OutSum[20]. Stage 9 leaves the output histograms empty.
  EXPECT_EQ(e.Histograms().OutR[10], 0u) << "stage 9 counts nothing";
  e.Process(out, out.Bounds(), 10);
  EXPECT_EQ(e.Histograms().OutR[10], 7u);
  EXPECT_EQ(e.Histograms().OutSum[20], 7u);
  EXPECT_EQ(e.Histograms().OutSum[256], 0u) << "the spare entry is not touched by Process";
}

// With 0 as its second argument, ProbePixel gives a per-channel root mean square over the 5x5
// block around the position, and the picture copy must stay unchanged.
TEST(Process, ProbePixelMeasuresWithoutChangingThePicture) {
  Bitmap picture(10, 10);
  picture.Fill(100, 50, 0);
  picture.SetPixel(4, 4, 200, 50, 0);
  TFilterSet s = CompleteDefault();
  s.Aperture = 20;
  TProcess e = test::LoadedEngine(s, picture);
  Bitmap copy = picture;
  const auto raw = e.ProbePixel(copy, 0, 4, 4);
  EXPECT_EQ(copy, picture);
  EXPECT_NEAR(raw[0], 105.8300524, 1e-7);  // root mean square of 24 x 100 and one 200: sqrt(280000 / 25)
  EXPECT_NEAR(raw[1], 50.0, 1e-9);
  EXPECT_NEAR(raw[2], 0.0, 1e-9);
  const auto bright = e.ProbePixel(copy, 10, 4, 4);
  EXPECT_EQ(copy, picture);
  EXPECT_GT(bright[1], 50.0);
  // Position (1, 5) gives all zeros, while (9, 9) on the far corner still measures green 50.
  EXPECT_EQ(e.ProbePixel(copy, 10, 1, 5), (std::array<double, 3>{0, 0, 0}));
  // Positions near the far edge move inwards to a full block.
  EXPECT_NEAR(e.ProbePixel(copy, 0, 9, 9)[1], 50.0, 1e-9);
}

// The full set is loaded first with saturation, frame and caption switched on. The partial set
// marks only Aperture as present. After it is loaded, the aperture is 0.8, and every field not
// present is back to neutral (saturation factor 1, frame and caption off) rather than kept from
// the first load.
TEST(Process, PartialSetWithOnlyApertureBrightensAndLeavesTheRestNeutral) {
  TFilterSet full = CompleteDefault();
  full.Saturation = -100;  // would turn the picture grey if it were loaded
  full.FrameChecked = true;
  full.TextChecked = true;
  TFilterSet partial = full;
  partial.Present.fill(false);
  partial.Present[ffAperture] = true;
  partial.Complete = false;
  partial.Aperture = 8;
  TProcess e;
  e.LoadFromFilterSet(full);
  e.LoadFromPartialFilterSet(partial);
  EXPECT_DOUBLE_EQ(e.Params().Aperture, 0.8);
  EXPECT_DOUBLE_EQ(e.Params().Saturation[0], 1.0);
  EXPECT_FALSE(e.Params().FrameChecked);
  EXPECT_FALSE(e.Params().TextChecked);
  Bitmap picture = AllValuesPicture(32, 32);
  e.SetCentre(32, 32, 0, true);
  Bitmap out = picture;
  e.Process(out, out.Bounds(), 10);
  EXPECT_GT(out.Pixel(10, 10).r, picture.Pixel(10, 10).r);
  // At (20, 3) red and green still differ after processing, so the picture did not turn grey.
  EXPECT_NE(out.Pixel(20, 3).r, out.Pixel(20, 3).g) << "still in colour";
}

// SetCentre on 101x51 puts the centre at the integer halves (50, 25) with half diagonal
// sqrt(3125). It also clears the moved vignette centre and sets the vertical filter's Y values to
// 0.5 and 1.0.
TEST(Process, CentreFollowsScaleTurnAndCrop) {
  TProcess e;
  e.Params().VignettingDislocated = true;
  e.Params().VignettingCenterNewX = 0.2f;
  e.Params().VertFilterY1 = 0.2f;
  e.Params().VertFilterY2 = 0.4f;
  e.Params().VertFilterY3 = 0.6f;
  e.SetCentre(101, 51, 2, true);
  EXPECT_EQ(e.Centre().x, 50);
  EXPECT_EQ(e.Centre().y, 25);
  EXPECT_NEAR(e.Centre().halfDiagonal, 55.9016994, 1e-7);  // sqrt(50^2 + 25^2) = sqrt(3125)
  EXPECT_FALSE(e.Params().VignettingDislocated);
  EXPECT_EQ(e.Params().VignettingCenterNewX, 0.5f);
  EXPECT_FLOAT_EQ(e.Params().VertFilterY2, 0.5f);
  EXPECT_EQ(e.Params().VertFilterY3, 1.0f);
  e.ScaleCentre(2.0);
  EXPECT_EQ(e.Centre().x, 100);
  EXPECT_EQ(e.Centre().halfDiagonal, 112);  // 2 x 55.90 = 111.80, rounded
  // After scaling, the centre is (100, 50) in a 202x102 picture. Turning clockwise into 102x202
  // gives x = 102 - 50 = 52 and y = 100; turning back into 202x102 gives x = 100 and y = 102 - 52
  // = 50.
  e.TurnCentre(true, 102, 202);  // picture 202 x 102 turned clockwise
  EXPECT_EQ(e.Centre().x, 102 - 50);
  EXPECT_EQ(e.Centre().y, 100);
  e.TurnCentre(false, 202, 102);
  EXPECT_EQ(e.Centre().x, 100);
  EXPECT_EQ(e.Centre().y, 102 - 52);
  TProcess copy;
  // AssignFrom with factor 0.5 halves the centre to x 50 and copies the parameters along with it.
  copy.AssignFrom(e, 0.5);
  EXPECT_EQ(copy.Centre().x, 50);
  EXPECT_EQ(copy.Params().VertFilterY3, 1.0f);
}

// The whole Process on a photograph-like picture, whose flat areas repeat colours (the colour
// cache hits) and whose noise does not, with the output histograms, over a table of filter sets,
// on the whole picture, at a cut stage and on a rectangle; the pins come from the pixel-by-pixel
// loop.
TEST(Process, PhotographLikePictureGivesItsPinnedBytesAndHistograms) {
  const Bitmap picture = test::PinPicture(331, 223);
  const auto typical = test::ApplyTypical;
  struct Case {
    const char* name;
    std::function<void(TFilterSet&)> set;
    int stage;
    Rect rect;
    uint64_t pin;
  };
  // part runs from (13, 21) to (300, 200) inside the 331x223 picture, so the rectangle cases must
  // leave a margin on every side unchanged.
  const Rect whole = picture.Bounds(), part{13, 21, 300, 200};
  const Case cases[] = {
      {"typical", typical, 10, whole, 0xb02ffa2f05f80375ull},
      {"typical, stage 5", typical, 5, whole, 0xbc831b63b848ad21ull},
      {"typical, part", typical, 10, part, 0x27003341e3e9dab3ull},
      {"curves only", [](TFilterSet& s) { s.Aperture = 12; s.Mids = 90; s.BlackG = 9; }, 10, whole, 0x4c357f1cb0a53a97ull},
      {"plain increase", [&](TFilterSet& s) { typical(s); s.SaturationMode = 0; s.Saturation = 60; }, 10, whole, 0xa6833929399fec8eull},
      {"decrease protected", [&](TFilterSet& s) { typical(s); s.Saturation = -30; s.Tonecontrol = true; }, 10, whole, 0x0a4e12bf9fded328ull},
      {"luma mode", [&](TFilterSet& s) { typical(s); s.YCbCr = true; s.Saturation = 30; }, 10, whole, 0xae847c0ccc896f60ull},
      {"bw with toning", [&](TFilterSet& s) { typical(s); s.MixIndex = 2; s.ToneIndex = 3; s.ToneStrength = 100; }, 10, whole, 0x1840629a9228bc45ull},
      {"spectral", [&](TFilterSet& s) { typical(s); s.SpHue = 30; s.SpWidth = 60; s.SpSat = 130; s.SpLight = 90; }, 10, whole, 0x1f30c7d53620ca7full},
      {"vignette", [&](TFilterSet& s) { typical(s); s.VignettingStrength = 60; }, 10, whole, 0x8aa33891694898d1ull},
      {"fill light and lights",
       [&](TFilterSet& s) { typical(s); s.FillLight = 80; s.FillSaturation = 30; s.LightsExposure = -50; }, 10, whole, 0xbbc165cfc439a83full},
      {"fill light, part", [&](TFilterSet& s) { typical(s); s.FillLight = 80; s.FillMM = 2; }, 10, part, 0x97e66b080af3a994ull},
      {"clarity", [&](TFilterSet& s) { typical(s); s.ClarityStrength = 50; }, 10, whole, 0x727f4d17787ac6afull},
  };
  // The picture's hash goes into the check before any case runs, and each case's closure must
  // return its pin.
  test::PinCheck check;
  check.Input(test::HashOf(picture));
  for (const Case& c : cases) {
    TFilterSet s = CompleteDefault();
    c.set(s);
    check.ExpectOnThreads(c.name, c.pin, [&] {
      TProcess e = test::LoadedEngine(s, picture);
      Bitmap out = picture;
      e.Process(out, c.rect, c.stage);
      test::PinHash hash;
      hash.Add(out);
      // Besides the pixels, the hash takes the raw memory of three output histograms (OutSum,
      // OutR, OutB), sizeof each array in full, so a miscounted bin changes the pin.
      for (const auto* bins : {&e.Histograms().OutSum, &e.Histograms().OutR, &e.Histograms().OutB})
        hash.Add(reinterpret_cast<const uint8_t*>(bins->data()), sizeof(*bins));
      return hash.Value();
    });
  }
}

}  // namespace
}  // namespace kv
