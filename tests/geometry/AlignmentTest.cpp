// The alignment warp: neutral settings, the margins of a rotation, each distortion setting
// undone by its opposite, the old mapping, the automatic crop, the controls and the presets.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>

#include <hwy/targets.h>

#include "engine/Process.h"
#include "geometry/Alignment.h"
#include "geometry/FormAligning.h"
#include "geometry/Quad.h"
#include "geometry/Warp.h"
#include "tests/common/PinnedBytes.h"
#include "tests/common/ThreadCounts.h"

namespace kv {
namespace {

const Bitmap::Rgb kMarker{2, 1, 0};

Bitmap Smooth(int w, int h) {
  Bitmap b(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      b.SetPixel(x, y, uint8_t(128 + 100 * std::sin(x * 0.05)), uint8_t(128 + 100 * std::cos(y * 0.04)),
                 uint8_t((x + y) * 255 / (w + h)));
  return b;
}

TEST(AlignmentWarp, NeutralSettingsKeepTheSizeAndMarkTheIncompleteBorder) {
  const Bitmap src = Smooth(60, 40);
  Bitmap b = src;
  TProcess e;
  e.SetCentre(60, 40, 1, false);
  TEntzerrParameter p;
  WarpAlignment(b, p, true, e);
  ASSERT_EQ(b.Width(), 60);
  ASSERT_EQ(b.Height(), 40);
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 60; ++x) {
      const bool border = x == 0 || y == 0 || x >= 58 || y >= 38;
      if (border) EXPECT_EQ(b.Pixel(x, y), kMarker) << x << "," << y;
      else {
        // Interpolated at its own position (the cell's offset of 1/128 of a pixel).
        EXPECT_NEAR(b.Pixel(x, y).r, src.Pixel(x, y).r, 2) << x << "," << y;
        EXPECT_NEAR(b.Pixel(x, y).g, src.Pixel(x, y).g, 2) << x << "," << y;
      }
    }
  EXPECT_EQ(e.Centre().x, 30);
  EXPECT_EQ(e.Centre().y, 20);
  // With AutoCut the marked border goes.
  TFormAligning change;
  Bitmap c = src;
  change.Apply(c, e);
  EXPECT_LT(c.Width(), 60);
  for (int y = 0; y < c.Height(); ++y)
    for (int x = 0; x < c.Width(); ++x) ASSERT_NE(c.Pixel(x, y), kMarker);
}

TEST(AlignmentWarp, RotationGrowsTheCanvasInThePictureProportions) {
  TEntzerrParameter p;
  SetAlignment(p, 0.2, 0, 0, 0, 0, 0, true);
  int dx = 0, dy = 0;
  AlignmentMargins(p, 1000, 500, dx, dy);
  EXPECT_EQ(dx, 188);
  EXPECT_EQ(dy, 94);
  Bitmap b = Smooth(1000, 500);
  TProcess e;
  e.SetCentre(1000, 500, 1, false);
  WarpAlignment(b, p, true, e);
  EXPECT_EQ(b.Width(), 1376);
  EXPECT_EQ(b.Height(), 688);
  EXPECT_EQ(b.Pixel(0, 0), kMarker);
  EXPECT_EQ(b.Pixel(1375, 687), kMarker);
  EXPECT_NE(b.Pixel(688, 344), kMarker);
  EXPECT_TRUE(AutoCropAligned(b, 0.5, e));
  EXPECT_NEAR(double(b.Height()) / b.Width(), 0.5, 0.01);
  for (int y = 0; y < b.Height(); y += 3)
    for (int x : {0, b.Width() - 1}) ASSERT_NE(b.Pixel(x, y), kMarker);
  // The centre stays on the content: the middle of the picture.
  EXPECT_NEAR(e.Centre().x, b.Width() / 2, 1);
  EXPECT_NEAR(e.Centre().y, b.Height() / 2, 1);
}

// Maps a point through the warp with `minus` and then with `plus`: each output point of the
// second warp takes its source in the first warp's output.
void ExpectInverse(const TEntzerrParameter& plus, const TEntzerrParameter& minus, double tolerance, const char* what) {
  const int W = 600, He = 400;
  double worst = 0;
  for (double x = -250; x <= 250; x += 50)
    for (double y = -160; y <= 160; y += 40) {
      double u = x, v = y;
      MapAlignment(minus, W, He, u, v);
      MapAlignment(plus, W, He, u, v);
      worst = std::max(worst, std::hypot(u - x, v - y));
    }
  EXPECT_LT(worst, tolerance) << what;
}

TEST(AlignmentWarp, EachDistortionSettingIsUndoneByItsOpposite) {
  const auto with = [](auto setup) {
    TEntzerrParameter p;
    setup(p);
    return p;
  };
  // Normal: pincushion against barrel.
  ExpectInverse(with([](auto& p) { SetAlignment(p, 0, 0, 0, 0, 0, 0.03, true); }),
                with([](auto& p) { SetAlignment(p, 0, 0, 0, 0, 0, -0.03, true); }), 1.0, "Normal");
  // Fischauge: the boosted radial function.
  ExpectInverse(with([](auto& p) { SetAlignment(p, 0, 0, 0, 0, 0, 0.004, true), p.FishEyeBoostCount = 12; }),
                with([](auto& p) { SetAlignment(p, 0, 0, 0, 0, 0, -0.004, true), p.FishEyeBoostCount = 12; }), 1.5,
                "Fischauge");
  // Panorama: the y-only radial step with its horizontal scale.
  ExpectInverse(with([](auto& p) {
                  SetAlignment(p, 0, 0, 0, 0, 0, 0.004, false), p.FishEyeBoostCount = 12, p.yDist = true;
                }),
                with([](auto& p) {
                  SetAlignment(p, 0, 0, 0, 0, 0, -0.004, false), p.FishEyeBoostCount = 12, p.yDist = true;
                }),
                2.0, "Panorama");
  // Perspective: the tilt of each edge (with the projective shift it brings).
  ExpectInverse(with([](auto& p) { SetAlignment(p, 0, 0.02, -0.03, 0.025, -0.015, 0, true); }),
                with([](auto& p) { SetAlignment(p, 0, -0.02, 0.03, -0.025, 0.015, 0, true); }), 1.5, "Perspektive");
  // Rotation is inverted exactly, the stretch in y by the reciprocal stretch.
  ExpectInverse(with([](auto& p) { SetAlignment(p, 0.1, 0, 0, 0, 0, 0, true); }),
                with([](auto& p) { SetAlignment(p, -0.1, 0, 0, 0, 0, 0, true); }), 1e-3, "Drehen");
  ExpectInverse(with([](auto& p) { p.yxCorr = 200; }), with([](auto& p) { p.yxCorr = 50; }), 1e-3, "Strecken");
}

// Single points through each step of the mapping, on a 600 x 400 picture (the radius e is 300),
// worked out by hand or, for the iterated and the wide-angle steps, in double precision with a
// separate transcription of the steps.
TEST(AlignmentMapping, EachStepMovesAPointToItsWorkedPosition) {
  struct Case {
    const char* what;
    std::function<void(TEntzerrParameter&)> set;
    bool newVersion;
    double x, y, ex, ey;
  };
  const auto params = [](auto set) { return std::function<void(TEntzerrParameter&)>(set); };
  const Case cases[] = {
      // rho^2 = (150^2 + 100^2) / 300^2 = 0.36111: both coordinates x (1 + 0.03 (rho^2 - 1)) = 0.98083.
      {"pincushion 0.03", params([](auto& p) { p.Dist = 0.03f; }), true, 150, 100, 147.1250, 98.0833},
      // rho = 0.60093, twelve times rho (1 + 0.004 (rho^2 - 1)) gives 0.58247, and once more the
      // radial factor: L = 174.2796 = 0.96673 r.
      {"fish-eye 0.004", params([](auto& p) { p.Dist = 0.004f, p.FishEyeBoostCount = 12; }), true, 150, 100,
       145.0094, 96.6730},
      // The radius grows by 20 % to 360: rho = 0.50077 boosts to 0.48287, L = 0.96129 r.
      {"fish-eye with a larger radius",
       params([](auto& p) { p.Dist = 0.004f, p.FishEyeBoostCount = 12, p.FishEyeRadiusCorr = 20; }), true, 150, 100,
       144.1932, 96.1288},
      // y as in the fish-eye; x scaled by N - |x| (N - 1) 0.5 / 300 with N = 0.97090, the horizon's
      // end point (200 / 300 boosted to 0.64877) mapped and divided by 200.
      {"panorama, x-Korrektur 50",
       params([](auto& p) { p.Dist = 0.004f, p.FishEyeBoostCount = 12, p.yDist = true, p.xDist = 50; }), true, 150,
       100, 146.7258, 96.6730},
      // y' = -100 + 200 (-0.015) (-0.25 + 0.5) + 200 x 0.025 x (0.5 + 0.25) = -100 - 0.75 + 3.75;
      // x' = 200 - (-100)(-0.03)(1/3 + 0.5) - (-100)(0.02)(0.5 - 1/3) = 200 - 2.5 + 0.3333.
      {"keystone", params([](auto& p) { p.TanL = 0.02f, p.TanR = -0.03f, p.TanO = 0.025f, p.TanU = -0.015f; }), true,
       200, -100, 197.8333, -97.0000},
      // x' = 0.45 (1200 x 100 x 0.55) / (100 x 0.1 + 300) + 600 x 0.05 = 95.806 + 30;
      // y' = 0.55 (800 x 50 x 0.45) / (50 x -0.1 + 200) - 400 x 0.05 = 50.769 - 20.
      {"projective centre", params([](auto& p) { p.MidX = 0.45f, p.MidY = 0.55f; }), true, 100, 50, 125.8065, 30.7692},
      // f = 20 mm x 721.11 / 43.2 = 333.847 pixels; along the longer side x' = f tan(200 / f).
      {"wide angle along the longer side", params([](auto& p) { p.WWDist = 1, p.WWmmDist = 20; }), true, 200, 100,
       227.9448, 100.0000},
      // r = 223.607: both coordinates x f tan(r / f) / r = 1.18233.
      {"wide angle radial", params([](auto& p) { p.WWDist = 2, p.WWmmDist = 20; }), true, 200, 100, 236.4656, 118.2328},
      {"wide angle on both axes", params([](auto& p) { p.WWDist = 3, p.WWmmDist = 20; }), true, 200, 100, 227.9448,
       103.1022},
      // (100 cos 0.2 - 50 sin 0.2, 100 sin 0.2 + 50 cos 0.2) = (98.007 - 9.933, 19.867 + 49.003).
      {"rotation 0.2", params([](auto& p) { p.Sin = 0.19866933f, p.Cos = 0.98006658f; }), true, 100, 50, 88.0732,
       68.8703},
      {"stretch 200 %", params([](auto& p) { p.yxCorr = 200; }), true, 100, 50, 100, 25},
      // The order tells the versions apart: the new one tilts first (y' = -150 + 200 x 0.05 x 0.875
      // = -141.25, then x 0.98995), the old one takes the radius of the untilted point first.
      {"tilt and pincushion, new order", params([](auto& p) { p.TanO = 0.05f, p.Dist = 0.03f; }), true, 200, -150,
       197.9968, -139.8352},
      {"tilt and pincushion, old order", params([](auto& p) { p.TanO = 0.05f, p.Dist = 0.03f; }), false, 200, -150,
       198.1667, -139.9893},
  };
  for (const Case& c : cases) {
    TEntzerrParameter p;
    c.set(p);
    double x = c.x, y = c.y;
    if (c.newVersion) MapAlignment(p, 600, 400, x, y);
    else MapAlignmentOld(p, 600, 400, x, y);
    EXPECT_NEAR(x, c.ex, 2e-3) << c.what;
    EXPECT_NEAR(y, c.ey, 2e-3) << c.what;
  }
}

TEST(AlignmentWarp, PincushionThenBarrelRestoresThePicture) {
  const Bitmap src = Smooth(400, 300);
  Bitmap b = src;
  TProcess e;
  e.SetCentre(400, 300, 1, false);
  TEntzerrParameter plus, minus;
  SetAlignment(plus, 0, 0, 0, 0, 0, 0.02, true);
  SetAlignment(minus, 0, 0, 0, 0, 0, -0.02, true);
  plus.Expand = minus.Expand = 0;  // keep the canvas: only the mapping is compared
  WarpAlignment(b, minus, true, e);
  WarpAlignment(b, plus, true, e);
  ASSERT_EQ(b.Width(), 400);
  int compared = 0;
  for (int y = 60; y < 240; y += 5)
    for (int x = 80; x < 320; x += 5) {
      EXPECT_NEAR(b.Pixel(x, y).r, src.Pixel(x, y).r, 6) << x << "," << y;
      EXPECT_NEAR(b.Pixel(x, y).g, src.Pixel(x, y).g, 6) << x << "," << y;
      ++compared;
    }
  EXPECT_GT(compared, 1000);
}

TEST(AlignmentWarp, OldMappingNeverAppliesTheWideAngleStep) {
  TEntzerrParameter p;
  p.WWDist = 2;
  p.WWmmDist = 20;
  double x = 200, y = 100, ox = 200, oy = 100;
  MapAlignment(p, 600, 400, x, y);
  MapAlignmentOld(p, 600, 400, ox, oy);
  EXPECT_GT(x, 200);  // tan stretches outward
  EXPECT_EQ(ox, 200);
  EXPECT_EQ(oy, 100);
  // A stored alignment without the version key replays with the old mapping.
  IniFile file;
  file.Write("A", "ChangeType", "3");
  file.Write("A", "WWDist", "2");
  file.Write("A", "WWmmDist", "20");
  file.Write("A", "AutoCut", "false");
  const auto lines = file.SectionLines("A");
  TFormAligning old;
  old.ReadFrom(ChangeKeys(lines, "A"));
  EXPECT_FALSE(old.NewVersionSince459);
  Bitmap a = Smooth(80, 60), n = a;
  TProcess e;
  e.SetCentre(80, 60, 1, false);
  old.Apply(a, e);
  TEntzerrParameter neutral;
  neutral.AutoCut = false;
  WarpAlignment(n, neutral, true, e);
  EXPECT_EQ(a, n);
}

TEST(AlignmentWarp, DamagedValuesAreRefusedBeforeTheyTouchThePicture) {
  TFormAligning change;
  change.Params.yxCorr = 0;
  Bitmap b = Smooth(40, 30);
  TProcess e;
  EXPECT_THROW(change.Apply(b, e), FormChangeApplyError);
  change.Params.yxCorr = 100;
  change.Params.Expand = 1e6f;
  EXPECT_THROW(change.Apply(b, e), FormChangeApplyError);
  EXPECT_EQ(b, Smooth(40, 30));
}

// The engine holds the current alignment: an applied change leaves its record there, and the save
// engine made from the preview's takes it along.
TEST(AlignmentRecordOfTheEngine, AppliedChangeLeavesItsRecordAndAssignFromCopiesIt) {
  TProcess e;
  EXPECT_EQ(e.AlignmentRecord(), TEntzerrParameter{}) << "a new engine holds the initial record";
  e.SetCentre(60, 40, 1, false);
  TFormAligning change;
  SetAlignment(change.Params, 0.02, 0.01, 0, 0, 0, 0.05, false);
  change.Params.Name = "schief";
  Bitmap b = Smooth(60, 40);
  change.Apply(b, e);
  EXPECT_EQ(e.AlignmentRecord(), change.Params);
  TProcess save;
  save.AssignFrom(e, 2.0);
  EXPECT_EQ(save.AlignmentRecord(), change.Params);
}

TEST(AlignmentWarp, PerspectiveModeRectifiesWithTheQuad) {
  Bitmap b = Smooth(400, 300);
  TProcess e;
  e.SetCentre(400, 300, 1, false);
  TFormAligning change;
  change.Params.PerspWithQuad = true;
  change.Params.AutoCut = true;
  change.Quad.InitPerspective(400, 300);
  change.Quad.dC1x = 20;  // top edge shorter: converging verticals
  change.Quad.dC4x = -20;
  change.Quad.Ratio = 0.75f;
  change.Apply(b, e);
  EXPECT_GT(b.Width(), 10);
  EXPECT_NEAR(double(b.Height()) / b.Width(), 0.75, 0.02);  // the crop keeps the picture's ratio
  for (int x = 0; x < b.Width(); x += 4) ASSERT_NE(b.Pixel(x, 0), kMarker);
}

TEST(AlignmentControls, ChangeHandlerAndRestoreAgree) {
  AlignControls c;
  c.Rotation = 100, c.Left = 40, c.Right = -40, c.Top = 10, c.Bottom = -5, c.Pincushion = -120, c.yx = 120;
  TEntzerrParameter p;
  AlignmentFromControls(c, p);
  EXPECT_NEAR(p.Sin, 0.198669, 1e-6);  // the rotation slider 100 is 0.2 radians: sin 0.2 = 0.198669
  EXPECT_EQ(p.FishEyeExtract, 35);
  EXPECT_EQ(p.yxCorr, 120);
  EXPECT_EQ(p.Expand, 0);
  // The projective centre from the edge tilts: oben 10 and unten -5 are tan 0.02 = 0.0200027 and
  // tan -0.01 = -0.0100003, so MidX = 0.5 + 0.2 x (-0.0100003 - 0.0200027) = 0.4939994; links 40
  // and rechts -40 are tan 0.08 = 0.0801711 and its negative: MidY = 0.5 + 0.2 x 0.1603422 = 0.5320684.
  EXPECT_NEAR(p.MidX, 0.4939994, 1e-6);
  EXPECT_NEAR(p.MidY, 0.5320684, 1e-6);
  const AlignControls back = ControlsFromAlignment(p, AlignControls{});
  EXPECT_EQ(back.Rotation, 100);
  EXPECT_EQ(back.Left, 40);
  EXPECT_EQ(back.Right, -40);
  EXPECT_EQ(back.Pincushion, -120);
  EXPECT_EQ(back.yx, 100);  // not restored
  EXPECT_EQ(FishEyeExtractFor(-0.02f), 100);
  // Panorama never computes the projective centre.
  c.Mode = amPanorama, c.xKorr = 50, c.Horizon = 30;
  AlignmentFromControls(c, p);
  EXPECT_EQ(p.MidX, 0.5f);
  EXPECT_EQ(p.MidY, 0.5f);
  EXPECT_TRUE(p.yDist);
  EXPECT_EQ(p.FishEyeBoostCount, 12);
  EXPECT_FLOAT_EQ(p.DistHorizon, 0.3f);
  EXPECT_EQ(ControlsFromAlignment(p, AlignControls{}).Mode, amPanorama);
  // The wide-angle correction only in "Normal".
  c.Mode = amNormal, c.WideAngle = 15, c.WideAngleButton = 3;
  AlignmentFromControls(c, p);
  EXPECT_EQ(p.WWDist, 3);
  EXPECT_EQ(p.WWmmDist, 20);
  c.Mode = amFishEye;
  AlignmentFromControls(c, p);
  EXPECT_EQ(p.WWDist, 0);
}

TEST(AlignmentPresets, StoredAndReadBackSkippingOtherSections) {
  TFormAligningList list;
  auto a = std::make_unique<TFormAligning>();
  a->Params.Name = "Schief";
  SetAlignment(a->Params, 0.05, 0.01, 0, 0, 0, 0.02, true);
  list.Add(std::move(a));
  auto q = std::make_unique<TFormAligning>();
  q->Params.Name = "Fassade";
  q->Params.PerspWithQuad = true;
  q->Quad.InitPerspective(400, 300);
  q->Quad.VertPercent = 50;
  list.Add(std::move(q));
  IniFile file;
  file.Write("AlignPreset5", "ChangeType", "3");  // a leftover beyond the count
  list.WriteTo(file);
  EXPECT_EQ(file.ReadString("Settings", "AlignPresetCount", ""), "2");
  file.Write("AlignPreset1", "ChangeType", "2");  // damaged: another code
  TFormAligningList back;
  back.ReadFrom(file);
  ASSERT_EQ(back.Count(), 1);
  EXPECT_EQ(back.At(0).Params, list.At(0).Params);
  EXPECT_EQ(back.IndexOf("Schief"), 0);
  file.Write("AlignPreset1", "ChangeType", "3");
  back.ReadFrom(file);
  ASSERT_EQ(back.Count(), 2);
  EXPECT_TRUE(back.At(1).Params.PerspWithQuad);
  EXPECT_EQ(back.At(1).Quad.VertPercent, 50);
  EXPECT_TRUE(back.At(1).Quad.Expand);
  // Fewer presets later: the old sections go.
  back.Delete(1);
  back.WriteTo(file);
  EXPECT_FALSE(file.HasSection("AlignPreset1"));
}

// ---- Every instruction set ------------------------------------------------------------------
// The warp maps whole vectors of a row at once on the best instruction set: on each one the build
// made, every pixel must be the one the one-pixel mapping gives, through the cubic step or as the
// marker where the source position leaves the picture. Odd sizes leave a rest for the one-by-one
// form; the picture has hard edges, clipped areas and noise.

TEST(AlignmentWarp, EveryPixelFollowsTheOnePixelMappingOnEveryInstructionSet) {
  auto controls = [](int rotation, int left, int right, int top, int bottom, int pincushion, int mode) {
    AlignControls c;
    c.Rotation = rotation, c.Left = left, c.Right = right, c.Top = top, c.Bottom = bottom;
    c.Pincushion = pincushion, c.Mode = mode;
    return c;
  };
  AlignControls panorama = controls(-20, 0, 0, 0, 0, -60, amPanorama);
  panorama.xKorr = 70, panorama.Horizon = 65;
  AlignControls stretched = controls(25, 0, 6, -4, 0, -25, amNormal);
  stretched.yx = 80;
  const std::pair<const char*, AlignControls> cases[] = {
      {"rotation, tilts, pincushion", controls(30, 5, -5, 3, -2, 20, amNormal)},
      {"barrel only", controls(0, 0, 0, 0, 0, -40, amNormal)},
      {"tilts only", controls(0, -8, 4, 10, -6, 0, amNormal)},
      {"fish-eye", controls(15, 5, -5, 0, 0, -10, amFishEye)},
      {"strong fish-eye", controls(-30, 0, 0, 8, 0, -90, amFishEye)},
      {"fish-eye towards pincushion", controls(5, 0, 0, 0, 0, 30, amFishEye)},
      {"panorama", panorama},
      {"stretch", stretched},
  };
  const int W = 301, H = 203;
  const Bitmap picture = test::PinPicture(W, H);
  const CubicCell* cells = &CubicWeights(0, 0);
  for (const auto& [name, c] : cases) {
    TEntzerrParameter p;
    AlignmentFromControls(c, p);
    // The one-pixel form: the warp's canvas and centre, each pixel mapped on its own.
    int dx = 0, dy = 0;
    AlignmentMargins(p, W, H, dx, dy);
    const int He = EffectiveHeight(p, H);
    const int X0 = (W + 2 * dx) / 2;
    const int Y0 = dy + static_cast<int>(std::nearbyint(2 * (H / 2) * double(p.DistHorizon)));
    const double s = (p.Dist != 0 && p.FishEyeBoostCount >= 1) ? p.FishEyeExtract / 100.0 : 1.0;
    Bitmap want(W + 2 * dx, H + 2 * dy);
    int marked = 0;
    for (int Y = 0; Y < want.Height(); ++Y)
      for (int X = 0; X < want.Width(); ++X) {
        double xs = (X - X0) * s, ys = (Y - Y0) * s;
        MapAlignment(p, W, He, xs, ys);
        const float x = static_cast<float>(X0 + xs - dx), y = static_cast<float>(Y0 + ys - dy);
        uint8_t* out = want.Row(Y) + 3 * X;
        if (x >= 1 && x <= W - 3 && y >= 1 && y <= H - 3) warp::CubicAt(picture, x, y, out, cells);
        else PutMarker(out), ++marked;
      }
    ASSERT_GT(marked, 0) << name;  // the border is part of what is compared
    ASSERT_GT(want.Width() * want.Height() - marked, W * H / 4) << name;  // and the interpolated inside
    for (const int64_t target : hwy::SupportedAndGeneratedTargets()) {
      hwy::SetSupportedTargetsForTest(target);
      Bitmap got = picture;
      TProcess e;
      e.SetCentre(W, H, 1, false);
      WarpAlignment(got, p, true, e);
      ASSERT_EQ(got.Width(), want.Width()) << name;
      ASSERT_EQ(got.Height(), want.Height()) << name;
      int wrong = 0;
      for (int Y = 0; Y < want.Height() && wrong < 3; ++Y)
        for (int X = 0; X < want.Width() && wrong < 3; ++X)
          if (std::memcmp(got.Row(Y) + 3 * X, want.Row(Y) + 3 * X, 3) != 0)
            ++wrong, ADD_FAILURE() << name << " on " << hwy::TargetName(target) << ": pixel " << X << ", " << Y;
    }
    hwy::SetSupportedTargetsForTest(0);
  }
}

// ---- Pinned bytes -----------------------------------------------------------------------------
// The warp's bytes and the moved optical centre on the pin picture in every mode, recorded from
// the straightforward form of the warp.

TEST(AlignmentWarp, PinnedBytes) {
  struct Case {
    const char* name;
    AlignControls controls;
    bool newVersion;
    uint64_t pin;
  };
  auto controls = [](int rotation, int left, int right, int top, int bottom, int pincushion, int mode) {
    AlignControls c;
    c.Rotation = rotation, c.Left = left, c.Right = right, c.Top = top, c.Bottom = bottom;
    c.Pincushion = pincushion, c.Mode = mode;
    return c;
  };
  AlignControls panorama = controls(10, 0, 0, 0, 0, -40, amPanorama);
  panorama.xKorr = 50, panorama.Horizon = 40;
  AlignControls stretched = controls(-12, 3, 0, 0, 4, 15, amNormal);
  stretched.yx = 130;
  std::vector<Case> cases = {
      {"rotation, tilts, pincushion", controls(15, 5, -5, 0, 0, 20, amNormal), true, 0x3538bc80c5dee52c},
      {"top and bottom tilts", controls(-25, 0, 0, 15, -10, 0, amNormal), true, 0x05306e7423e3d1f4},
      {"barrel", controls(0, 0, 0, 0, 0, -40, amNormal), true, 0xaa2097f2c6c818ef},
      {"fish-eye", controls(15, 5, -5, 0, 0, -10, amFishEye), true, 0xc73571385eeb7585},
      {"strong fish-eye", controls(-30, 0, 0, 8, 0, -90, amFishEye), true, 0x2ad1ba30b73caeb4},
      {"panorama", panorama, true, 0x63b00664161fe518},
      {"stretch", stretched, true, 0xffb82e44a09f13b7},
      {"old mapping", controls(15, 5, -5, 6, -3, 20, amNormal), false, 0x563f115c9581a155},
  };
  const std::pair<const char*, uint64_t> wideAngles[] = {{"wide angle, long side", 0x49bedbbd15e0f975},
                                                         {"wide angle, radial", 0x75a6086a2c7f4cab},
                                                         {"wide angle, both axes", 0x6043735f685d32e3}};
  for (int button = 1; button <= 3; ++button) {
    AlignControls wide = controls(20, 5, 0, 0, 0, 0, amNormal);
    wide.WideAngle = 15, wide.WideAngleButton = button;
    const auto& [name, pin] = wideAngles[button - 1];
    cases.push_back({name, wide, true, pin});
  }
  const Bitmap picture = test::PinPicture(301, 203);
  test::PinCheck check;
  check.Input(test::HashOf(picture));
  for (const Case& c : cases) {
    TEntzerrParameter p;
    AlignmentFromControls(c.controls, p);
    check.ExpectOnThreads(c.name, c.pin, [&] {
      Bitmap b = picture;
      TProcess e;
      e.SetCentre(301, 203, 1, false);
      e.ShiftCentre(-17, 9);
      WarpAlignment(b, p, c.newVersion, e);
      return test::PinHash().Add(b).Add(e.Centre().x).Add(e.Centre().y).Value();
    });
  }
}

}  // namespace
}  // namespace kv
