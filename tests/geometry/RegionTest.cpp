// Clone stamp, preset stroke and gradient on small pictures with the weights worked out here.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/Process.h"
#include "geometry/FormTools.h"

namespace kv {
namespace {

Bitmap Numbered(int w, int h) {
  Bitmap b(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) b.SetPixel(x, y, uint8_t(x * 3), uint8_t(y * 5), uint8_t(x * 7 + y * 13));
  return b;
}

TEST(Clone, StrokeCopiesExactlyThePixelsOfItsBrush) {
  const Bitmap src = Numbered(60, 50);
  Bitmap b = src;
  TProcess e;
  TFormClone c;
  c.sX = 15, c.sY = 15, c.X = 40, c.Y = 30, c.r = 8, c.ri = 9, c.cv = 1.0f;
  c.Apply(b, e);
  int changed = 0;
  for (int y = 0; y < 50; ++y)
    for (int x = 0; x < 60; ++x) {
      const int i = x - 40 + 15, j = y - 30 + 15;
      const float d = std::hypot(float(i - 15), float(j - 15));
      const bool inSource = i >= 7 && i < 23 && j >= 7 && j < 23 && d / 8 <= 1;
      if (!inSource) {
        ASSERT_EQ(b.Pixel(x, y), src.Pixel(x, y)) << x << "," << y;
        continue;
      }
      if (d < 6) {
        ASSERT_EQ(b.Pixel(x, y), src.Pixel(i, j)) << "hardness 9 copies the disc unchanged up to its rim";
      }
      ++changed;
    }
  EXPECT_GT(changed, 150);
  // On the rim, 7 from the centre: w = cos²((7/8)^20 x 90°) = 0.9882 of the source. At (47, 30)
  // the source (22, 15) is (66, 75, 93) and the target (141, 150, 207); at (40, 37) the source
  // (15, 22) is (45, 110, 135) and the target (120, 185, 249).
  EXPECT_EQ(b.Pixel(47, 30), (Bitmap::Rgb{67, 76, 94}));
  EXPECT_EQ(b.Pixel(40, 37), (Bitmap::Rgb{46, 111, 136}));
}

TEST(Clone, SoftBrushFallsOffAtOnceAndOpacityScales) {
  Bitmap b(40, 40);
  b.Fill(0, 0, 0);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 40; ++x) b.SetPixel(x, y, 200, 200, 200);
  TProcess e;
  TFormClone c;
  c.sX = 20, c.sY = 8, c.X = 20, c.Y = 30, c.r = 6, c.ri = 1, c.cv = 0.5f;
  c.Apply(b, e);
  EXPECT_EQ(b.Pixel(20, 30).r, 100);  // centre: weight 1 x opacity 0.5
  // Half way out with hardness 1: w = cos²(0.5^0.4 x 90°) = 0.1378, times the opacity 0.5:
  // 200 x 0.0689 = 13.8. The brush falls off from the centre at once.
  EXPECT_EQ(b.Pixel(23, 30).r, 14);
}

TEST(Clone, OverlappingStampDownwardsRepeatsRowsItHasWritten) {
  Bitmap b(20, 40);
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 20; ++x) b.SetPixel(x, y, uint8_t(y * 6), 0, 0);
  TProcess e;
  TFormClone c;
  c.sX = 10, c.sY = 10, c.X = 10, c.Y = 13, c.r = 8, c.ri = 9;
  c.Apply(b, e);
  // Row 16 received source row 13, which had already received row 10, which had received row
  // 7, which had received row 4: the content of the rows written first repeats downwards.
  EXPECT_EQ(b.Pixel(10, 16).r, 4 * 6);
  EXPECT_EQ(b.Pixel(10, 13).r, 4 * 6);
  EXPECT_EQ(b.Pixel(10, 14).r, 5 * 6);
}

TEST(PresetStroke, PaintsTheEffectWithinItsDisc) {
  const Bitmap src = Numbered(30, 30);
  Bitmap effect(30, 30);
  effect.Fill(255, 255, 255);
  Bitmap b = src;
  TFormPresetTool s;
  s.X = 28, s.Y = 15, s.r = 5, s.ri = 6;
  s.PaintStroke(b, effect);
  EXPECT_EQ(b.Pixel(28, 15), (Bitmap::Rgb{255, 255, 255}));
  EXPECT_EQ(b.Pixel(20, 15), src.Pixel(20, 15));
  // 3 of 5 out with hardness 6: w = cos²(0.6² x 90°) = 0.7129; 75 x 0.2871 + 255 x 0.7129 = 203.3.
  EXPECT_EQ(b.Pixel(25, 15).g, 203);
}

TEST(Gradient, LinearDefaultsBlendWithTheSpecifiedWeights) {
  const int W = 40, H = 100;
  Bitmap b(W, H);
  b.Fill(10, 20, 30);
  Bitmap effect(W, H);
  effect.Fill(210, 220, 230);
  TFormGradient g;
  g.st = 60;
  g.BlendGradient(b, effect);
  // P0 = (20, 50), P1 = (20, 25): t = (50 - y) / 25; the weight is sin²(t x 90°) times st / 100,
  // the effect adds 200 to the red 10. Worked rows: t 0.04 gives 0.47, t 0.2 gives 11.46, t 0.4
  // gives 41.46, t 0.8 gives 108.54, t 0.96 gives 119.53, t 1 and above 120.
  struct Row {
    int y, red;
  };
  for (const Row row : {Row{99, 10}, Row{50, 10}, Row{49, 10}, Row{45, 21}, Row{40, 51}, Row{30, 119}, Row{26, 130},
                        Row{25, 130}, Row{3, 130}})
    EXPECT_EQ(b.Pixel(5, row.y).r, row.red) << row.y;
  for (int y = 1; y < H; ++y) EXPECT_GE(b.Pixel(5, y - 1).r, b.Pixel(5, y).r) << "rises towards P1 at " << y;
  EXPECT_EQ(b.Pixel(0, 99).r, 10);   // lower half unchanged
  EXPECT_EQ(b.Pixel(0, 0).r, 130);   // full effect times st / 100 above P1
}

TEST(Gradient, RadialHasTheFullEffectInsideTheInnerCircle) {
  Bitmap b(101, 101);
  b.Fill(0, 0, 0);
  Bitmap effect(101, 101);
  effect.Fill(100, 100, 100);
  TFormGradient g;
  g.rad = true;
  g.X0 = 0.5, g.Y0 = 0.9, g.X1 = 0.5, g.Y1 = 0.7, g.ex = 2.0;  // C = (50, 50), r0 = 40, r1 = 20
  g.BlendGradient(b, effect);
  EXPECT_EQ(b.Pixel(50, 50).r, 100);
  EXPECT_EQ(b.Pixel(50, 31).r, 100);
  EXPECT_EQ(b.Pixel(50, 5).r, 0);
  const int between = b.Pixel(50, 20).r;  // distance 30: half way
  EXPECT_GT(between, 0);
  EXPECT_LT(between, 100);
}

TEST(Gradient, NegativeStrengthReplacesAndZeroLeavesThePicture) {
  const Bitmap src = Numbered(20, 20);
  const Bitmap effect = Numbered(20, 20);
  Bitmap b(20, 20);
  TFormGradient g;
  g.st = -2;
  g.BlendGradient(b, effect);
  EXPECT_EQ(b.Pixel(3, 4).r, 255 - src.Pixel(3, 4).r);
  g.st = -1;
  g.BlendGradient(b, effect);
  EXPECT_EQ(b, effect);
  Bitmap z(20, 20);
  g.st = 0;
  g.BlendGradient(z, effect);
  EXPECT_EQ(z, Bitmap(20, 20));
}

TEST(Gradient, PointsThatCoincideAfterScalingAreSkipped) {
  Bitmap b(4, 4);
  b.Fill(1, 2, 3);
  Bitmap effect(4, 4);
  effect.Fill(200, 200, 200);
  TFormGradient g;
  g.X0 = 0.5, g.Y0 = 0.5, g.X1 = 0.51, g.Y1 = 0.49;  // both round to (2, 2) on 4 x 4
  g.BlendGradient(b, effect);
  EXPECT_EQ(b.Pixel(0, 0), (Bitmap::Rgb{1, 2, 3}));
  g.rad = true;
  g.BlendGradient(b, effect);
  EXPECT_EQ(b.Pixel(0, 0), (Bitmap::Rgb{1, 2, 3}));
}

TEST(GradientGeometry, ReverseAlignAndDrag) {
  TFormGradient g;
  g.ResetGeometry(400, 200);
  EXPECT_EQ(g.P0(), (TFormGradient::Pt{200, 100}));
  EXPECT_EQ(g.P1(), (TFormGradient::Pt{200, 50}));
  EXPECT_EQ(g.HandleSize(), 5);
  const auto c = g.Centre();
  const auto before = g.SaveGeometry();
  g.Reverse();
  EXPECT_EQ(g.Centre(), c);
  g.Reverse();
  EXPECT_EQ(g.SaveGeometry(), before);
  g.MakeVertical();
  EXPECT_EQ(g.P0().y, g.P1().y);
  g.MakeHorizontal();
  EXPECT_EQ(g.P0().x, g.P1().x);
  g.DragEnd(g.P0().x, g.P0().y);  // onto the other point: ignored
  EXPECT_NE(g.P0(), g.P1());
  g.MoveMid(100, 100);
  EXPECT_EQ(g.Mid(), (TFormGradient::Pt{100, 100}));
  EXPECT_TRUE(g.HitMid(101, 101));
  EXPECT_FALSE(g.Rotate({150, 100}, {150, 100}));
  EXPECT_TRUE(g.Rotate({150, 100}, {100, 150}));  // a quarter turn about the midpoint
  EXPECT_NEAR(g.P0().x, g.P1().x, 50);
  // Radial: dragging the start keeps the centre.
  TFormGradient r;
  r.rad = true;
  r.ResetGeometry(400, 200);
  r.StartAt(100, 100);
  const double cx = r.CentreX(), cy = r.CentreY();
  r.DragStart(160, 150);
  EXPECT_NEAR(r.CentreX(), cx, 1e-6);
  EXPECT_NEAR(r.CentreY(), cy, 1e-6);
  EXPECT_EQ(r.P0(), (TFormGradient::Pt{160, 150}));
}

}  // namespace
}  // namespace kv
