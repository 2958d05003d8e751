// Saturation, colour control, spectral selection and black-and-white, through the whole engine.
#include <gtest/gtest.h>

#include <cmath>

#include "EngineTestUtil.h"
#include "engine/BlackWhite.h"
#include "engine/ColourModels.h"
#include "engine/Saturation.h"
#include "engine/SpectralSelection.h"

namespace kv {
namespace {

using test::AllValuesPicture;
using test::CompleteDefault;
using test::Processed;

int LumaOf(Bitmap::Rgb p) { return static_cast<int>(std::lrint(0.299 * p.r + 0.587 * p.g + 0.114 * p.b)); }

TEST(Saturation, ZeroTurnsEveryPixelGreyKeepingItsLuma) {
  TFilterSet s = CompleteDefault();
  s.Saturation = -100;
  const Bitmap picture = AllValuesPicture(64, 64);
  const Bitmap out = Processed(s, picture);
  for (int y = 0; y < 64; y += 3)
    for (int x = 0; x < 64; x += 3) {
      const auto p = out.Pixel(x, y);
      ASSERT_EQ(p.r, p.g);
      ASSERT_EQ(p.g, p.b);
      ASSERT_NEAR(p.r, LumaOf(picture.Pixel(x, y)), 1);
    }
  // Stage 8 stops before saturation.
  EXPECT_EQ(Processed(s, picture, 8), picture);
}

TEST(Saturation, SectorModeATouchesOnlyItsHalfOfTheCrAxis) {
  TFilterSet s = CompleteDefault();
  s.SaturationMode = 2;
  s.SaturationR = 50;  // only the red factor
  Bitmap picture(2, 1);
  picture.SetPixel(0, 0, 200, 80, 60);   // Cr > 0
  picture.SetPixel(1, 0, 40, 160, 180);  // Cr < 0
  const Bitmap out = Processed(s, picture);
  EXPECT_NE(out.Pixel(0, 0), picture.Pixel(0, 0));
  EXPECT_EQ(out.Pixel(1, 0), picture.Pixel(1, 0));
  TFilterSet b = CompleteDefault();
  b.SaturationMode = 3;
  b.SaturationR = 50;  // set A factors are ignored in mode 3
  EXPECT_EQ(Processed(b, picture), picture);
}

// The four bands of mode "diff. A", one pixel in each quadrant of the Cb/Cr plane, with four
// different factors (R 2, Y 0.5, G 1.5, B 0.25 from the sliders 100, -50, 50, -75). Worked out by
// hand: Y, Cb and Cr of the byte values (JPEG matrices), Cr scaled by R when positive, else by G;
// Cb by B when positive, else by Y; back to RGB with the same Y. Any two bands exchanged move at
// least one channel by 10 or more.
TEST(Saturation, SectorModeABandsWorkedByHand) {
  TFilterSet s = CompleteDefault();
  s.SaturationMode = 2;
  s.SaturationR = 100;
  s.SaturationY = -50;
  s.SaturationG = 50;
  s.SaturationB = -75;
  struct Row {
    const char* band;
    Bitmap::Rgb in, out;
  };
  const Row rows[] = {
      // Y 129.79, Cb -16.81 x 0.5, Cr 35.81 x 2
      {"red and yellow-green", {180, 110, 100}, {230, 82, 115}},
      // Y 127.5, Cb -9.88 x 0.5, Cr -26.75 x 1.5
      {"turquoise and yellow-green", {90, 150, 110}, {71, 158, 119}},
      // Y 119.72, Cb 28.38 x 0.25, Cr -14.07 x 1.5
      {"turquoise and blue-lilac", {100, 120, 170}, {90, 132, 132}},
      // Y 121.79, Cb 21.56 x 0.25, Cr 20.12 x 2
      {"red and blue-lilac", {150, 100, 160}, {178, 91, 131}},
  };
  Bitmap picture(4, 1);
  for (int i = 0; i < 4; ++i) picture.SetPixel(i, 0, rows[i].in.r, rows[i].in.g, rows[i].in.b);
  const Bitmap out = Processed(s, picture);
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(rows[i].band);
    const auto p = out.Pixel(i, 0);
    EXPECT_NEAR(p.r, rows[i].out.r, 1);
    EXPECT_NEAR(p.g, rows[i].out.g, 1);
    EXPECT_NEAR(p.b, rows[i].out.b, 1);
  }
}

TEST(Saturation, BalancedIncreaseSparesSkinAndWeakColoursGainMore) {
  // Skin hue (about 18 degrees) against a blue of the same HSL saturation and lightness.
  auto gain = [](float hue) {
    float r, g, b;
    HSLToRGB(Hsl{hue, 0.4f, 0.5f}, r, g, b);
    IncreaseSaturation(r, g, b, 1.5f, true);
    return RGBToHSL(r, g, b).s - 0.4f;
  };
  EXPECT_GT(gain(220), 2 * gain(18));
  float r, g, b;
  HSLToRGB(Hsl{220, 0.4f, 0.5f}, r, g, b);
  IncreaseSaturation(r, g, b, 1.5f, false);
  EXPECT_NEAR(RGBToHSL(r, g, b).s, 0.6f, 1e-4);
  HSLToRGB(Hsl{220, 0.9f, 0.5f}, r, g, b);
  IncreaseSaturation(r, g, b, 2.0f, false);
  EXPECT_NEAR(RGBToHSL(r, g, b).s, 1.0f, 1e-5) << "mode 0 saturates at 1";
}

TEST(ColourControl, LeavesPixelsBelow225AndKeepsWhiteWhite) {
  const ColourControl control{0.3f, 0.0f, -0.2f};
  float r = 0.5f, g = 0.6f, b = 0.7f;
  control.Apply(224, 224, 224, r, g, b);
  EXPECT_EQ(r, 0.5f);
  // A near-white pixel tinted by the correction is pulled towards grey.
  float wr = 1.0f, wg = 0.95f, wb = 0.85f;
  const float spreadBefore = wr - wb;
  control.Apply(250, 250, 250, wr, wg, wb);
  EXPECT_LT(wr - wb, spreadBefore);
  // Equal corrections: nothing to control.
  const ColourControl none{0.2f, 0.2f, 0.2f};
  float nr = 1.0f, ng = 0.9f, nb = 0.8f;
  none.Apply(250, 250, 250, nr, ng, nb);
  EXPECT_EQ(nr, 1.0f);
  EXPECT_EQ(nb, 0.8f);
}

TEST(ColourControl, WhiteStaysWhiteUnderAWarmCorrection) {
  TFilterSet s = CompleteDefault();
  s.Red = 30;
  s.Blue = -30;
  Bitmap picture(1, 1);
  picture.SetPixel(0, 0, 252, 252, 252);
  const auto tinted = Processed(s, picture).Pixel(0, 0);
  s.Tonecontrol = true;
  const auto controlled = Processed(s, picture).Pixel(0, 0);
  EXPECT_GT(tinted.r - tinted.b, controlled.r - controlled.b);
}

TEST(SpectralSelection, WidthZeroIsOffUnlessInverted) {
  TFilterSet s = CompleteDefault();
  s.SpWidth = 0;
  s.SpSat = 0;
  const Bitmap picture = AllValuesPicture(32, 32);
  EXPECT_EQ(Processed(s, picture), picture);
  s.SpInvert = true;
  const Bitmap grey = Processed(s, picture);
  for (int x = 0; x < 32; x += 5) {
    const auto p = grey.Pixel(x, 17);
    EXPECT_NEAR(p.r, p.g, 1);
    EXPECT_NEAR(p.g, p.b, 1);
  }
}

TEST(SpectralSelection, RedEyePresetDarkensAndDesaturatesRedsOnly) {
  TFilterSet s = CompleteDefault();
  s.SpHue = 1; s.SpSat = 0; s.SpLight = 200; s.SpWidth = 36;
  // The preset's light value of 2 is the maximum of the slider; its darkening comes from a
  // negative light change, so use the slider's darkest setting to see it.
  s.SpLight = -100;
  Bitmap picture(3, 1);
  picture.SetPixel(0, 0, 200, 30, 30);   // red
  picture.SetPixel(1, 0, 30, 160, 40);   // green
  picture.SetPixel(2, 0, 30, 60, 200);   // blue
  const Bitmap out = Processed(s, picture);
  const auto red = out.Pixel(0, 0);
  EXPECT_LT(LumaOf(red), LumaOf(picture.Pixel(0, 0)));
  EXPECT_LT(red.r - red.g, 200 - 30);
  EXPECT_EQ(out.Pixel(1, 0), picture.Pixel(1, 0));
  EXPECT_EQ(out.Pixel(2, 0), picture.Pixel(2, 0));
}

TEST(SpectralSelection, TableCoversBothEndsOfTheHueScale) {
  SpectralSelection::WeightTable table{};
  SpectralSelection sel(SpectralParams{180, 100, 0, 1.0f, 1.0f, true, false}, table);
  EXPECT_EQ(sel.Weight(-0.5f), table[0]);
  EXPECT_EQ(sel.Weight(0.5f), table[10000]);
  // The selection's centre carries the full weight (inverted: none).
  // 130..230 degrees crosses the wrap of the turn scale: the centre lies beyond -0.5.
  double centre = sel.Centre();
  if (centre < -0.5) centre += 1.0;
  EXPECT_NEAR(sel.Weight(static_cast<float>(centre)), 0.0f, 1e-6);
  EXPECT_NEAR(centre, HueTurnsOfHslHue(180), 0.01);
  EXPECT_NEAR(sel.Weight(static_cast<float>(HueTurnsOfHslHue(0))), 1.0f, 1e-6) << "red lies outside";
}

TEST(SpectralSelection, ShowSelectionDarkensEverythingOutside) {
  TFilterSet s = CompleteDefault();
  s.SpHue = 120; s.SpWidth = 40; s.SpSat = 100; s.SpLight = 100;
  Bitmap picture(2, 1);
  picture.SetPixel(0, 0, 40, 200, 40);  // green, inside
  picture.SetPixel(1, 0, 200, 40, 40);  // red, outside
  TProcess e = test::LoadedEngine(s, picture);
  e.Params().SpShowSelection = true;
  Bitmap out = picture;
  e.Process(out, out.Bounds(), 10);
  EXPECT_NEAR(out.Pixel(0, 0).g, 200, 2);
  EXPECT_EQ(out.Pixel(1, 0), (Bitmap::Rgb{0, 0, 0}));
}

TEST(BlackWhite, NeutralRowGivesTheLumaAsGrey) {
  TFilterSet s = CompleteDefault();
  s.MixIndex = 2;  // "Neutral"
  s.MixStrength = 1000;
  const Bitmap picture = AllValuesPicture(48, 48);
  const Bitmap out = Processed(s, picture);
  for (int y = 0; y < 48; y += 7)
    for (int x = 0; x < 48; x += 7) {
      const auto p = out.Pixel(x, y);
      ASSERT_EQ(p.r, p.g);
      ASSERT_EQ(p.g, p.b);
      ASSERT_NEAR(p.r, LumaOf(picture.Pixel(x, y)), 1);
    }
}

TEST(BlackWhite, RowAusLeavesColourAndSaturationRuns) {
  TFilterSet s = CompleteDefault();
  s.MixIndex = 0;
  s.Saturation = -100;
  const auto p = Processed(s, AllValuesPicture(8, 8)).Pixel(7, 2);
  EXPECT_EQ(p.r, p.g);  // saturation made it grey, so the conversion did not replace it
}

TEST(BlackWhite, ToningOriginalColourShareAndSepia) {
  TFilterSet s = CompleteDefault();
  s.MixIndex = 2;
  s.ToneIndex = 2;  // "Originalfarbe"
  s.ToneStrength = 100;
  Bitmap picture(1, 1);
  picture.SetPixel(0, 0, 200, 100, 50);
  const auto kept = Processed(s, picture).Pixel(0, 0);
  EXPECT_NEAR(kept.r, 200, 2);
  EXPECT_NEAR(kept.b, 50, 2);
  s.ToneStrength = 0;
  const auto grey = Processed(s, picture).Pixel(0, 0);
  EXPECT_EQ(grey.r, grey.b);

  // Shadow toning with the sepia hue: dark greys turn warm, white stays white.
  s.ToneIndex = 1;
  s.ToneBlackHue = 35;
  s.ToneBlackSat = 15;
  s.ToneWhiteSat = 0;
  Bitmap greys(2, 1);
  greys.SetPixel(0, 0, 60, 60, 60);
  greys.SetPixel(1, 0, 255, 255, 255);
  const Bitmap warm = Processed(s, greys);
  EXPECT_GT(warm.Pixel(0, 0).r, warm.Pixel(0, 0).b) << "dark greys turn warm";
  EXPECT_EQ(warm.Pixel(1, 0), (Bitmap::Rgb{255, 255, 255}));
  // The sepia row also tints the highlights, lowering blue a little.
  s.ToneIndex = 3;
  s.ToneStrength = 100;
  const auto sepiaWhite = Processed(s, greys).Pixel(1, 0);
  EXPECT_EQ(sepiaWhite.r, 255);
  EXPECT_LT(sepiaWhite.b, 255);
  EXPECT_GE(sepiaWhite.b, 235);
}

TEST(BlackWhite, WhiteToningNeverRaisesAChannelAboveOne) {
  BlackWhite bw(BlackWhiteParams{0.299f, 0.587f, 0.114f, 1.0f, 0, 60, 0, 0.9f});
  for (float v : {0.5f, 0.9f, 1.0f, 1.4f}) {
    float r = v, g = v, b = v;
    bw.Apply(r, g, b);
    EXPECT_LE(r, 1.0f);
    EXPECT_LE(g, 1.0f);
    EXPECT_LE(b, 1.0f);
  }
}

TEST(BlackWhite, StrengthZeroIsANeutralConversion) {
  BlackWhite bw(BlackWhiteParams{1.0f, 0.4f, 0.0f, 0.0f});
  EXPECT_TRUE(bw.Active());
  EXPECT_NEAR(bw.Grey(0.2f, 0.6f, 0.9f), Luma(0.2f, 0.6f, 0.9f), 1e-6);
  BlackWhite off(BlackWhiteParams{});
  EXPECT_FALSE(off.Active());
}

TEST(LumaMode, ContrastChangesBrightnessWithoutShiftingColour) {
  TFilterSet s = CompleteDefault();
  s.Mids = 180;  // engine value 0.59: lifts the mids
  s.YCbCr = true;
  Bitmap picture(1, 1);
  picture.SetPixel(0, 0, 120, 60, 30);
  const auto out = Processed(s, picture).Pixel(0, 0);
  const YCbCr before = RGBToYCbCr(120, 60, 30);
  const YCbCr after = RGBToYCbCr(out.r, out.g, out.b);
  EXPECT_GT(after.y, before.y);
  // The hue (angle of Cb/Cr) is kept.
  EXPECT_NEAR(std::atan2(after.cb, after.cr), std::atan2(before.cb, before.cr), 0.03);
}

}  // namespace
}  // namespace kv
