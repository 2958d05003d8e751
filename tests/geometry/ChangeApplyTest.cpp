// Apply of the simple changes on small pictures, with the optical centre.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <tuple>

#include "engine/Process.h"
#include "filter/FilterSet.h"
#include "geometry/FormChangeList.h"
#include "geometry/FormCutting.h"
#include "geometry/FormInvertNegative.h"
#include "geometry/FormRotation.h"
#include "geometry/FormScaling.h"
#include "geometry/FormTools.h"
#include "geometry/Resample.h"

namespace kv {
namespace {

// Every pixel distinct: red = x, green = y, blue = a mix.
Bitmap Numbered(int w, int h) {
  // The uint8_t casts keep only the low eight bits. Every picture built in these tests is at most
  // 40 wide and 30 high, so red and green equal x and y exactly, while blue wraps past 255.
  Bitmap b(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) b.SetPixel(x, y, uint8_t(x), uint8_t(y), uint8_t(x * 7 + y * 13));
  return b;
}

// SetCentre gets twice the wanted coordinates because Centre() reads back half of its first two
// arguments: the replay tests call SetCentre(40, 30, 1, false) and find the centre at (20, 15).
TProcess EngineWithCentre(int cx, int cy) {
  TProcess e;
  e.SetCentre(2 * cx, 2 * cy, 1, false);
  return e;
}

// A turn of w x h gives h x w. Clockwise, the pixel (x, y) goes to (h - 1 - y, x) and the centre
// (cx, cy) to (h - cy, cx); counter-clockwise the pixel goes to (y, w - 1 - x) and the centre to
// (cy, w - cx). A 3 x 2 picture turned clockwise has its top-left pixel at the top right, (1, 0).
TEST(Rotation, BothDirectionsMoveEveryPixelAndTheCentre) {
  struct Case {
    bool clockwise;
    int w, h;
    int centreX, centreY;  // where the centre (1, 1) lands
  };
  // Each expectation follows the centre rule above. Clockwise 5 x 3 gives (3 - 1, 1) = (2, 1), and
  // counter-clockwise gives (1, 5 - 1) = (1, 4). Clockwise 3 x 2 gives (1, 1), and
  // counter-clockwise 4 x 4 gives (1, 3).
  for (const Case c : {Case{true, 5, 3, 2, 1}, Case{false, 5, 3, 1, 4}, Case{true, 3, 2, 1, 1}, Case{false, 4, 4, 1, 3}}) {
    SCOPED_TRACE(std::string(c.clockwise ? "clockwise " : "counter-clockwise ") + std::to_string(c.w) + "x" +
                 std::to_string(c.h));
    const Bitmap src = Numbered(c.w, c.h);
    Bitmap b = src;
    TProcess e = EngineWithCentre(1, 1);
    // A turn returns 0; the scaling tests show that a non-zero result carries a dpi.
    EXPECT_EQ(TFormRotation(c.clockwise).Apply(b, e), 0);
    ASSERT_EQ(b.Width(), c.h);
    ASSERT_EQ(b.Height(), c.w);
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < c.w; ++x) {
        // Looks up where the source pixel (x, y) must land in the turned picture by the pixel
        // rules above, so each source pixel is checked once.
        const auto at = c.clockwise ? b.Pixel(c.h - 1 - y, x) : b.Pixel(y, c.w - 1 - x);
        EXPECT_EQ(at, src.Pixel(x, y)) << x << "," << y;
      }
    EXPECT_EQ(e.Centre().x, c.centreX);
    EXPECT_EQ(e.Centre().y, c.centreY);
  }
  // A default engine without a set centre still turns the picture. Only the top-left pixel's place
  // is checked here: (h - 1 - y, x) = (2 - 1 - 0, 0) = (1, 0).
  Bitmap small = Numbered(3, 2);
  TProcess e;
  TFormRotation(true).Apply(small, e);
  EXPECT_EQ(small.Pixel(1, 0), Numbered(3, 2).Pixel(0, 0));
}

TEST(Rotation, FourTurnsEitherWayRestoreThePictureAndCentre) {
  for (bool clockwise : {true, false}) {
    const Bitmap src = Numbered(7, 4);
    Bitmap b = src;
    TProcess e = EngineWithCentre(2, 1);
    // The centre rule repeats while the sizes swap each turn. Clockwise, (2, 1) on 7 x 4 goes to
    // (3, 2), then (5, 3), then (1, 5) and back to (2, 1).
    for (int i = 0; i < 4; ++i) TFormRotation(clockwise).Apply(b, e);
    EXPECT_EQ(b, src);
    EXPECT_EQ(e.Centre().x, 2);
    EXPECT_EQ(e.Centre().y, 1);
  }
}

TEST(Mirror, BothDirectionsMovePixelsAndCentre) {
  struct Case {
    bool leftRight;
    int w, h;
  };
  // The cases mix odd and even sizes along the mirrored axis: widths 5 and 4 for left-right,
  // heights 3 and 4 for up-down.
  for (const Case c : {Case{true, 5, 3}, Case{true, 4, 2}, Case{false, 5, 3}, Case{false, 4, 4}}) {
    const Bitmap src = Numbered(c.w, c.h);
    Bitmap b = src;
    TProcess e = EngineWithCentre(1, 1);
    TFormMirror(c.leftRight).Apply(b, e);
    ASSERT_EQ(b.Width(), c.w);
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < c.w; ++x) {
        const auto expected = c.leftRight ? src.Pixel(c.w - 1 - x, y) : src.Pixel(x, c.h - 1 - y);
        EXPECT_EQ(b.Pixel(x, y), expected) << c.leftRight << " " << x << "," << y;
      }
    // The centre mirrors as w - cx, not as w - 1 - cx like a pixel. On a picture 5 wide, (1, 1)
    // goes to (4, 1), while pixel column 1 goes to column 3. The other axis keeps its 1.
    EXPECT_EQ(e.Centre().x, c.leftRight ? c.w - 1 : 1);
    EXPECT_EQ(e.Centre().y, c.leftRight ? 1 : c.h - 1);
  }
}

TEST(Cutting, RectangleIsCopiedUnchangedAndCentreShifts) {
  const Bitmap src = Numbered(10, 8);
  Bitmap b = src;
  TProcess e = EngineWithCentre(5, 4);
  TFormCutting cut;
  // Right and Bottom lie just outside the copy: 9 - 2 = 7 columns and 7 - 3 = 4 rows, the sizes
  // checked next.
  cut.Quad.Left = 2, cut.Quad.Top = 3, cut.Quad.Right = 9, cut.Quad.Bottom = 7;
  EXPECT_EQ(cut.Apply(b, e), 0);
  ASSERT_EQ(b.Width(), 7);
  ASSERT_EQ(b.Height(), 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 7; ++x) EXPECT_EQ(b.Pixel(x, y), src.Pixel(x + 2, y + 3));
  // The centre moves by the cut's top-left corner: (5 - 2, 4 - 3) = (3, 1).
  EXPECT_EQ(e.Centre().x, 3);
  EXPECT_EQ(e.Centre().y, 1);
}

TEST(Cutting, RectanglePastThePictureIsClippedAndOneOutsideIsRefused) {
  Bitmap b = Numbered(10, 8);
  TProcess e;
  TFormCutting cut;
  // Clipped to the 10 x 8 picture, the rectangle covers columns 6 to 10 and rows 0 to 5. That
  // gives 4 x 5, with the first pixel taken from (6, 0).
  cut.Quad.Left = 6, cut.Quad.Top = -2, cut.Quad.Right = 20, cut.Quad.Bottom = 5;
  cut.Apply(b, e);
  EXPECT_EQ(b.Width(), 4);
  EXPECT_EQ(b.Height(), 5);
  EXPECT_EQ(b.Pixel(0, 0), Numbered(10, 8).Pixel(6, 0));

  Bitmap c = Numbered(10, 8);
  cut.Quad.Left = 12, cut.Quad.Top = 0, cut.Quad.Right = 20, cut.Quad.Bottom = 5;
  // Left 12 lies past the width of 10, so the cut must throw. Afterwards c must still equal a
  // fresh picture, which means the refusal comes before any pixel changes.
  EXPECT_THROW(cut.Apply(c, e), FormChangeApplyError);
  EXPECT_EQ(c, Numbered(10, 8));
}

TEST(Cutting, PerspectiveQuadIsRectified) {
  Bitmap b = Numbered(10, 8);
  TProcess e;
  TFormCutting cut;
  cut.Quad.Right = 8, cut.Quad.Bottom = 6, cut.Quad.dC1x = 2;
  cut.Apply(b, e);
  // Mean width (8 + 8) / 2 - (2 + 0) / 2 = 7, mean height 6.
  EXPECT_EQ(b.Width(), 7);
  EXPECT_EQ(b.Height(), 6);
}

TEST(Scaling, NewSizeFollowsLongSideAndOptionalShortSide) {
  struct Case {
    int w, h, length, width;
    bool proportional;
    int ew, eh;
  };
  // Length sets the longer side, or the width when both sides are equal. With Proportional the
  // other side keeps the ratio (4000 x 3000 to 2000 gives 1500); without it, Width sets the
  // shorter side directly.
  const Case cases[] = {
      {4000, 3000, 2000, 0, true, 2000, 1500},   // landscape halved
      {3000, 4000, 2000, 0, true, 1500, 2000},   // portrait: the longer side is the height
      {40, 30, 80, 0, true, 80, 60},             // enlarged
      {40, 30, 20, 5, false, 20, 5},             // shorter side given
      {30, 40, 20, 5, false, 5, 20},             // ... in a portrait picture
      {1000, 1000, 333, 0, true, 333, 333},      // square: the width counts as the long side
  };
  for (const Case& c : cases) {
    TFormScaling s;
    s.Length = c.length, s.Width = c.width, s.Proportional = c.proportional;
    const auto size = s.NewSize(c.w, c.h);
    EXPECT_EQ(size.width, c.ew) << c.w << "x" << c.h << " -> " << c.length;
    EXPECT_EQ(size.height, c.eh) << c.w << "x" << c.h << " -> " << c.length;
  }
}

TEST(Scaling, ApplyResamplesLikeResampleAndScalesTheCentre) {
  const Bitmap src = Numbered(40, 30);
  // The centre (10, 6) halves to (5, 3) and doubles to (20, 12).
  for (auto [length, centreX, centreY] : {std::tuple{20, 5, 3}, std::tuple{80, 20, 12}}) {
    Bitmap b = src;
    TProcess e = EngineWithCentre(10, 6);
    TFormScaling s;
    s.Length = length;
    s.Dpi = 300;
    // Apply returns the change's Dpi once the picture is resampled.
    EXPECT_EQ(s.Apply(b, e), 300);
    Bitmap expected = src;
    // Resample with the factor old long side over new (40 / 20 = 2, or 40 / 80 = 0.5) must give
    // exactly the pixels Apply gave.
    Resample(expected, 1.0, 40.0 / length);
    EXPECT_EQ(b, expected);
    EXPECT_EQ(e.Centre().x, centreX);
    EXPECT_EQ(e.Centre().y, centreY);
  }
}

TEST(Scaling, OnlyDpiAndSameSizeLeaveThePixels) {
  const Bitmap src = Numbered(40, 30);
  TProcess e = EngineWithCentre(10, 6);
  TFormScaling onlyDpi;
  // With OnlyDpi the length is ignored: Apply returns the dpi and leaves the pixels untouched.
  onlyDpi.Length = 20, onlyDpi.OnlyDpi = true, onlyDpi.Dpi = 150;
  Bitmap b = src;
  EXPECT_EQ(onlyDpi.Apply(b, e), 150);
  EXPECT_EQ(b, src);
  TFormScaling same;
  same.Length = 40;
  // A length equal to the present long side of 40 changes nothing and, with Dpi at its default,
  // returns 0. The centre stays at (10, 6) through both calls.
  EXPECT_EQ(same.Apply(b, e), 0);
  EXPECT_EQ(b, src);
  EXPECT_EQ(e.Centre().x, 10);
}

TEST(Scaling, DamagedSizesAreRefusedBeforeTheyTouchThePicture) {
  const Bitmap src = Numbered(40, 30);
  struct Case {
    int length, width;
    bool proportional;
  };
  // Each case must throw and leave the bitmap equal to the source: a zero or negative length, a
  // non-proportional change without a shorter side, and a length of two billion.
  for (const Case c : {Case{0, 0, true}, Case{-5, 0, true}, Case{20, 0, false}, Case{2000000000, 0, true}}) {
    TFormScaling s;
    s.Length = c.length, s.Width = c.width, s.Proportional = c.proportional;
    Bitmap b = src;
    TProcess e;
    EXPECT_THROW(s.Apply(b, e), FormChangeApplyError) << c.length;
    EXPECT_EQ(b, src);
  }
}

TEST(InvertNegative, TableEndsAndMonotony) {
  // The table maps a negative value to its positive. The checks pin both ends and the clipped dark
  // run up to 31, and they require that entries never rise as v grows.
  const auto& t = NegativeInversionTable();
  EXPECT_EQ(t[0], 255);
  EXPECT_EQ(t[255], 0);
  EXPECT_EQ(t[31], 255);  // the dark end of the negative is clipped to white
  EXPECT_LT(t[40], 255);
  for (int v = 1; v < 256; ++v) EXPECT_LE(t[v], t[v - 1]) << v;
}

TEST(InvertNegative, NeutralEngineOnlyInverts) {
  Bitmap b = Numbered(16, 16);
  Bitmap expected = b;
  InvertWithTable(expected);
  TProcess e;
  // One engine is passed for both of the first two parameters and is prepared for the 16 x 16 size
  // before the inversion is applied.
  PrepareInversionEngine(e, e, b.Width(), b.Height());
  TFormInvertNegative inv;  // gains 0, aperture 0, gradation 4.1 / 0.5: the stages change nothing
  inv.Apply(b, e);
  EXPECT_EQ(b, expected);
}

TEST(InvertNegative, GainsActBeforeTheInversion) {
  Bitmap base(8, 8);
  // A uniform grey makes every pixel alike, so the one at (3, 3) stands for all of them and can be
  // compared with the table entry for 100.
  base.Fill(100, 100, 100);
  TFormInvertNegative inv;
  inv.Aperture = 1;  // brighter negative -> darker positive
  TProcess e;
  PrepareInversionEngine(e, e, 8, 8);
  Bitmap b = base;
  inv.Apply(b, e);
  const int neutral = NegativeInversionTable()[100];
  EXPECT_LT(b.Pixel(3, 3).g, neutral);
}

TEST(InvertNegative, ReplayIgnoresTheFinalSlidersOfThePicture) {
  // The picture's final filter set acts after the inversion; it must not act inside it too.
  Bitmap b = Numbered(12, 12);
  TFormChangeList list;
  list.Add(std::make_unique<TFormInvertNegative>());
  TFilterSet bright = DefaultFilterSet();
  bright.Aperture += 20;
  TProcess e;
  e.SetCentre(12, 12, 1, false);
  Bitmap withSliders = b, plain = b;
  // Both replays share the list and the engine and differ only in the last argument, the picture's
  // final filter set; the two results must be equal.
  list.Apply(withSliders, e, {}, false, false, bright);
  list.Apply(plain, e, {}, false, false, DefaultFilterSet());
  EXPECT_EQ(withSliders, plain);
}

TEST(ToolsAndAlignment, StrokeAndGradientAloneRefuseWithoutTheirPreset) {
  Bitmap b = Numbered(4, 4);
  TProcess e;
  // A preset stroke and a gradient applied on their own, outside a list holding presets, must each
  // throw, and the picture must stay as built.
  TFormPresetTool stroke;
  EXPECT_THROW(stroke.Apply(b, e), FormChangeApplyError);
  TFormGradient gradient;
  EXPECT_THROW(gradient.Apply(b, e), FormChangeApplyError);
  EXPECT_EQ(b, Numbered(4, 4));
}

}  // namespace
}  // namespace kv
