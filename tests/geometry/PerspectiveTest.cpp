// The perspective quad on cases with known answers: rectangles, synthetic photographs of a
// rectangle made with a known homography or a pinhole camera, partial rectification,
// expansion and the automatic crop rectangle.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/Process.h"
#include "geometry/FormAligning.h"
#include "geometry/FormCutting.h"
#include "geometry/Perspective.h"
#include "geometry/Quad.h"
#include "tests/common/PinnedBytes.h"
#include "tests/common/ThreadCounts.h"

namespace kv {
namespace {

Bitmap Numbered(int w, int h) {
  Bitmap b(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) b.SetPixel(x, y, uint8_t(x), uint8_t(y), uint8_t(x * 7 + y * 13));
  return b;
}

struct Pt {
  double x, y;
};

// A quad whose rectangle is the corners' bounding box, the corners given in the order top-left,
// bottom-left, bottom-right, top-right.
TQuad QuadOf(Pt c1, Pt c2, Pt c3, Pt c4) {
  TQuad q;
  q.Left = 100, q.Top = 100, q.Right = 400, q.Bottom = 300;
  q.dC1x = c1.x - q.Left, q.dC1y = c1.y - q.Top;
  q.dC2x = c2.x - q.Left, q.dC2y = c2.y - q.Bottom;
  q.dC3x = c3.x - q.Right, q.dC3y = c3.y - q.Bottom;
  q.dC4x = c4.x - q.Right, q.dC4y = c4.y - q.Top;
  return q;
}

// The projective map of the unit square (u right, v down) onto four corners.
struct Homography {
  double m[3][3];
  Pt Map(double u, double v) const {
    const double w = m[0][2] * u + m[1][2] * v + m[2][2];
    return {(m[0][0] * u + m[1][0] * v + m[2][0]) / w, (m[0][1] * u + m[1][1] * v + m[2][1]) / w};
  }
};

Homography SquareTo(Pt p0, Pt p1, Pt p2, Pt p3) {  // (0,0), (1,0), (1,1), (0,1)
  const double dx1 = p1.x - p2.x, dx2 = p3.x - p2.x, dx3 = p0.x - p1.x + p2.x - p3.x;
  const double dy1 = p1.y - p2.y, dy2 = p3.y - p2.y, dy3 = p0.y - p1.y + p2.y - p3.y;
  const double det = dx1 * dy2 - dx2 * dy1;
  const double a13 = (dx3 * dy2 - dx2 * dy3) / det, a23 = (dx1 * dy3 - dx3 * dy1) / det;
  return {{{p1.x - p0.x + a13 * p1.x, p1.y - p0.y + a13 * p1.y, a13},
           {p3.x - p0.x + a23 * p3.x, p3.y - p0.y + a23 * p3.y, a23},
           {p0.x, p0.y, 1}}};
}

// A 300 x 200 target: white with 6 x 4 black squares of 7 x 7 pixels at known places.
constexpr int kTw = 300, kTh = 200;
std::vector<Pt> BlobCentres() {
  std::vector<Pt> c;
  for (int j = 0; j < 4; ++j)
    for (int i = 0; i < 6; ++i) c.push_back({25.0 + i * 50, 25.0 + j * 50});
  return c;
}
bool InBlob(double x, double y) {
  for (const Pt& c : BlobCentres())
    if (std::abs(x - c.x) < 3.5 && std::abs(y - c.y) < 3.5) return true;
  return false;
}

// Photographs the target through the homography onto a grey 640 x 480 picture, 4 x 4
// supersampled so that the blobs' centroids stay exact.
Bitmap Photograph(const Homography& toPicture, const Homography& toTarget) {
  Bitmap b(640, 480);
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) {
      double sum = 0;
      int inside = 0;
      for (int sy = 0; sy < 4; ++sy)
        for (int sx = 0; sx < 4; ++sx) {
          const Pt t = toTarget.Map(x + (sx + 0.5) / 4, y + (sy + 0.5) / 4);
          if (t.x < 0 || t.x > 1 || t.y < 0 || t.y > 1) continue;
          ++inside;
          sum += InBlob(t.x * kTw, t.y * kTh) ? 0 : 255;
        }
      const uint8_t v = static_cast<uint8_t>(std::lrint((sum + (16 - inside) * 128) / 16));
      b.SetPixel(x, y, v, v, v);
    }
  (void)toPicture;
  return b;
}

// Inverse of a homography given by its corners: the map from picture to unit square.
Homography Inverse(const Homography& h) {
  const auto& M = h.m;
  Homography r;
  r.m[0][0] = M[1][1] * M[2][2] - M[1][2] * M[2][1];
  r.m[0][1] = M[0][2] * M[2][1] - M[0][1] * M[2][2];
  r.m[0][2] = M[0][1] * M[1][2] - M[0][2] * M[1][1];
  r.m[1][0] = M[1][2] * M[2][0] - M[1][0] * M[2][2];
  r.m[1][1] = M[0][0] * M[2][2] - M[0][2] * M[2][0];
  r.m[1][2] = M[0][2] * M[1][0] - M[0][0] * M[1][2];
  r.m[2][0] = M[1][0] * M[2][1] - M[1][1] * M[2][0];
  r.m[2][1] = M[0][1] * M[2][0] - M[0][0] * M[2][1];
  r.m[2][2] = M[0][0] * M[1][1] - M[0][1] * M[1][0];
  return r;
}

// Centroids of the dark blobs near the expected positions.
Pt Centroid(const Bitmap& b, Pt near, int reach) {
  double sx = 0, sy = 0, sw = 0;
  for (int y = std::max(0, int(near.y) - reach); y <= std::min(b.Height() - 1, int(near.y) + reach); ++y)
    for (int x = std::max(0, int(near.x) - reach); x <= std::min(b.Width() - 1, int(near.x) + reach); ++x) {
      const double w = std::max(0, 200 - int(b.Pixel(x, y).g));
      sx += w * x, sy += w * y, sw += w;
    }
  return sw > 0 ? Pt{sx / sw, sy / sw} : Pt{-1, -1};
}

const Pt kC1{150, 110}, kC2{90, 400}, kC3{580, 360}, kC4{470, 60};

TEST(Quad, RectangularQuadCutsExactlyTheRectangle) {
  const Bitmap src = Numbered(60, 40);
  Bitmap b = src;
  TProcess e;
  e.SetCentre(60, 40, 1, false);
  TFormCutting cut;
  cut.Quad.Left = 10, cut.Quad.Top = 5, cut.Quad.Right = 50, cut.Quad.Bottom = 30;
  cut.Apply(b, e);
  ASSERT_EQ(b.Width(), 40);
  ASSERT_EQ(b.Height(), 25);
  for (int y = 0; y < 25; ++y)
    for (int x = 0; x < 40; ++x) ASSERT_EQ(b.Pixel(x, y), src.Pixel(x + 10, y + 5));
  EXPECT_EQ(e.Centre().x, 20);
  EXPECT_EQ(e.Centre().y, 15);
}

TEST(Quad, QuadWhoseCornersFormARectangleRectifiesToItsSize) {
  Bitmap b(200, 150);
  for (int y = 0; y < 150; ++y)
    for (int x = 0; x < 200; ++x) b.SetPixel(x, y, uint8_t(x), uint8_t(y), 100);
  TQuad q;
  q.Left = 20, q.Top = 10, q.Right = 120, q.Bottom = 90;
  q.dC1x = q.dC2x = q.dC3x = q.dC4x = 3;  // the rectangle shifted by 3: still a rectangle
  ASSERT_FALSE(q.IsRectangular());
  q.Rectify(b);
  EXPECT_EQ(b.Width(), 100);
  EXPECT_EQ(b.Height(), 80);
  // Position c of the output samples 23 + c * 100 / 99: the smooth ramp shows it within a level.
  for (int y = 1; y < 79; y += 7)
    for (int x = 1; x < 99; x += 7) {
      EXPECT_NEAR(b.Pixel(x, y).r, 23 + x * 100.0 / 99, 1.0) << x << "," << y;
      EXPECT_NEAR(b.Pixel(x, y).g, 10 + y * 80.0 / 79, 1.0) << x << "," << y;
    }
}

TEST(Quad, MapPointFollowsTheHomographyOfTheCorners) {
  TQuad q = QuadOf(kC1, kC2, kC3, kC4);
  q.Prepare(640, 480);
  const Homography h = SquareTo(kC1, kC4, kC3, kC2);
  for (double a : {0.0, 0.1, 0.35, 0.5, 0.8, 1.0, 1.3})
    for (double b : {-0.2, 0.0, 0.25, 0.5, 0.9, 1.0}) {
      const QuadPoint p = q.MapPoint(a, b);
      const Pt expected = h.Map(b, a);
      EXPECT_NEAR(p.x, expected.x, 0.05) << a << "," << b;
      EXPECT_NEAR(p.y, expected.y, 0.05) << a << "," << b;
    }
  double a = 0, b = 0;
  ASSERT_TRUE(q.InverseMap(h.Map(0.3, 0.6).x, h.Map(0.3, 0.6).y, a, b));
  EXPECT_NEAR(b, 0.3, 1e-3);
  EXPECT_NEAR(a, 0.6, 1e-3);
}

TEST(Quad, PerspectivePhotographOfARectangleIsRectifiedWithinAPixel) {
  const Homography toPicture = SquareTo(kC1, kC4, kC3, kC2);
  const Bitmap photo = Photograph(toPicture, Inverse(toPicture));
  TQuad q = QuadOf(kC1, kC2, kC3, kC4);
  q.Ratio = float(kTh) / kTw;
  Bitmap b = photo;
  q.Rectify(b);
  const int w = b.Width(), h = b.Height();
  EXPECT_NEAR(double(h) / w, 2.0 / 3, 0.01);
  const double fx = (w - 1) / double(kTw), fy = (h - 1) / double(kTh);
  for (const Pt& c : BlobCentres()) {
    const Pt expected{c.x * fx, c.y * fy};
    const Pt found = Centroid(b, expected, static_cast<int>(6 * fx) + 2);
    EXPECT_NEAR(found.x, expected.x, 1.0) << c.x << "," << c.y;
    EXPECT_NEAR(found.y, expected.y, 1.0) << c.x << "," << c.y;
  }
  // Rows and columns of blobs lie on straight axis-parallel lines: the rectangle is a rectangle.
  for (int j = 0; j < 4; ++j) {
    const Pt left = Centroid(b, {25 * fx, (25 + 50 * j) * fy}, 8), right = Centroid(b, {275 * fx, (25 + 50 * j) * fy}, 8);
    EXPECT_NEAR(left.y, right.y, 1.0);
  }
}

// A real rectangle of 3 : 2 seen by a pinhole camera of a known focal length.
struct Camera {
  double f, cx, cy;
  Pt Project(double X, double Y, double Z) const { return {X / Z * f + cx, Y / Z * f + cy}; }
};

struct PinholeScene {
  Pt c1, c2, c3, c4;
};

PinholeScene SeeRectangle(const Camera& cam, double width, double height, double tiltX, double tiltY) {
  // The rectangle in a plane turned about the x and the y axis, 10 units in front.
  const auto point = [&](double u, double v) {
    double x = u, y = v, z = 0;
    double y2 = y * std::cos(tiltX) - z * std::sin(tiltX), z2 = y * std::sin(tiltX) + z * std::cos(tiltX);
    double x3 = x * std::cos(tiltY) + z2 * std::sin(tiltY), z3 = -x * std::sin(tiltY) + z2 * std::cos(tiltY);
    return cam.Project(x3, y2, z3 + 10);
  };
  return {point(-width / 2, -height / 2), point(-width / 2, height / 2), point(width / 2, height / 2),
          point(width / 2, -height / 2)};
}

TEST(Quad, RatioAndFocalLengthAreEstimatedFromThePerspective) {
  const int W = 3000, H = 2000;
  const double fpx = 2400;
  const Camera cam{fpx, W / 2.0, H / 2.0};
  const PinholeScene s = SeeRectangle(cam, 6, 4, 0.35, -0.45);
  TQuad q = QuadOf(s.c1, s.c2, s.c3, s.c4);
  q.Ratio = -3;
  q.Prepare(W, H);
  EXPECT_NEAR(q.ShapeRatio, 4.0 / 6, 0.01);
  const double expectedFocal = fpx / std::hypot(W, H) * std::sqrt(1872.0);
  EXPECT_NEAR(q.EstimatedFocal, expectedFocal, expectedFocal * 0.03);
  // Given the focal length, the ratio follows from it.
  q.Ratio = -2;
  q.FocalLength = static_cast<float>(expectedFocal);
  q.Prepare(W, H);
  EXPECT_NEAR(q.ShapeRatio, 4.0 / 6, 0.01);
}

TEST(Quad, EstimationFailsForAFootOutsideTheVanishingPoints) {
  // Only one pair of edges converges: the horizon degenerates and no focal length follows.
  TQuad q = QuadOf({100, 100}, {80, 300}, {420, 300}, {400, 100});
  q.Ratio = -3;
  q.Prepare(640, 480);
  EXPECT_EQ(q.EstimatedFocal, 0.0f);
  EXPECT_TRUE(q.EstimateFailed);
  EXPECT_FLOAT_EQ(q.ShapeRatio, 0.101f);
  // Replayed from a file, such a quad keeps its mean size instead of a picture ten times wider
  // than high.
  int w = 0, h = 0;
  q.OutputSize(w, h);
  EXPECT_EQ(w, 320);
  EXPECT_EQ(h, 200);
}

TEST(Quad, DistortKeepsTheCircleOfRadiusRAndPullsInsidePointsInwards) {
  TQuad q;
  q.Right = 10, q.Bottom = 10;
  q.BarrelDist = 0.1f;
  q.Prepare(400, 300);  // centre (200, 150), R = 200
  const QuadPoint on = q.Distort({200 + 200 * 0.6, 150 + 200 * 0.8});
  EXPECT_NEAR(on.x, 320, 1e-9);
  EXPECT_NEAR(on.y, 310, 1e-9);
  const QuadPoint in = q.Distort({300, 150});
  EXPECT_LT(in.x, 300);
  EXPECT_NEAR(in.x, 200 + 100 * ((0.25 - 1) * 0.1 + 1), 1e-5);
  EXPECT_EQ(in.y, 150);
  q.BarrelDist = 0;
  EXPECT_EQ(q.Distort({300, 150}).x, 300);
}

TEST(Quad, PartialRectificationKeepsConvergingVerticalsAtZeroPercent) {
  // A keystoned facade: verticals converge upwards, horizontals slightly tilted.
  TQuad q = QuadOf({200, 100}, {100, 400}, {500, 420}, {420, 80});
  q.VertPercent = 0;
  q.HorzPercent = 100;
  q.Prepare(640, 480);
  q.ApplyPartialRectification();
  // Left and right edges are vertical: the picture keeps its converging verticals.
  EXPECT_NEAR(q.C1.x, q.C2.x, 1e-9);
  EXPECT_NEAR(q.C4.x, q.C3.x, 1e-9);
  // At 0 % horizontals, top and bottom become horizontal instead.
  TQuad h = QuadOf({200, 100}, {100, 400}, {500, 420}, {420, 80});
  h.VertPercent = 100;
  h.HorzPercent = 0;
  h.Prepare(640, 480);
  h.ApplyPartialRectification();
  EXPECT_NEAR(h.C1.y, h.C4.y, 1e-9);
  EXPECT_NEAR(h.C2.y, h.C3.y, 1e-9);
}

TEST(Quad, ExpansionPushesTheEdgesOutOfThePictureAndMarksWhatHasNoSource) {
  const Homography toPicture = SquareTo(kC1, kC4, kC3, kC2);
  Bitmap b = Photograph(toPicture, Inverse(toPicture));
  TQuad q = QuadOf(kC1, kC2, kC3, kC4);
  q.Ratio = float(kTh) / kTw;
  q.Expand = true;
  TQuad used;
  q.Rectify(b, &used);
  EXPECT_LT((used.C1.x + used.C2.x) / 2, 0);
  EXPECT_GT((used.C3.x + used.C4.x) / 2, 640);
  EXPECT_LT((used.C1.y + used.C4.y) / 2, 0);
  EXPECT_GT((used.C2.y + used.C3.y) / 2, 480);
  EXPECT_EQ(q.dC1x, kC1.x - q.Left);  // the change's own quad is untouched
  // Where the expanded rectification reaches beyond the photograph there is no source.
  const Bitmap::Rgb marker{2, 1, 0};
  int marked = 0;
  for (int x = 0; x < b.Width(); ++x) marked += b.Pixel(x, 0) == marker || b.Pixel(x, b.Height() - 1) == marker;
  EXPECT_GT(marked, 0);
  // The original rectangle keeps the wanted shape: its blobs lie on axis-parallel lines whose
  // spacing has the ratio 2 : 3.
  double a1, b1, a2, b2, a4, b4;
  ASSERT_TRUE(used.InverseMap(kC1.x, kC1.y, a1, b1));
  ASSERT_TRUE(used.InverseMap(kC2.x, kC2.y, a2, b2));
  ASSERT_TRUE(used.InverseMap(kC4.x, kC4.y, a4, b4));
  const double hgt = (a2 - a1) * (b.Height() - 1), wid = (b4 - b1) * (b.Width() - 1);
  EXPECT_NEAR(hgt / wid, 2.0 / 3, 0.01);
}

TEST(Quad, PerspectiveCutMovesTheCentreOntoTheSameContent) {
  const Homography toPicture = SquareTo(kC1, kC4, kC3, kC2);
  Bitmap b = Photograph(toPicture, Inverse(toPicture));
  TProcess e;
  e.SetCentre(640, 480, 1, false);
  const Pt centre = toPicture.Map(0.5, 0.25);
  e.ShiftCentre(320 - static_cast<int>(std::lrint(centre.x)), 240 - static_cast<int>(std::lrint(centre.y)));
  TFormCutting cut;
  cut.Quad = QuadOf(kC1, kC2, kC3, kC4);
  cut.Quad.Ratio = float(kTh) / kTw;
  cut.Apply(b, e);
  EXPECT_NEAR(e.Centre().x, 0.5 * b.Width(), 2);
  EXPECT_NEAR(e.Centre().y, 0.25 * b.Height(), 2);
}

TEST(Quad, AbsurdQuadFromAFileIsRefused) {
  TFormCutting cut;
  cut.Quad.Left = 0, cut.Quad.Top = 0, cut.Quad.Right = 100, cut.Quad.Bottom = 100;
  cut.Quad.dC3x = 1e7;
  cut.Quad.Ratio = 0;
  Bitmap b = Numbered(50, 50);
  TProcess e;
  EXPECT_THROW(cut.Apply(b, e), FormChangeApplyError);
  EXPECT_EQ(b, Numbered(50, 50));
}

TEST(Quad, TextFormOfAPerspectiveQuadRoundTrips) {
  TFormCutting cut;
  cut.Quad = QuadOf(kC1, kC2, kC3, kC4);
  cut.Quad.Ratio = -3, cut.Quad.VertPercent = 50, cut.Quad.Expand = true;
  IniFile file;
  cut.WriteTo(file, "FormChange0");
  const auto lines = file.SectionLines("FormChange0");
  TFormCutting back;
  back.ReadFrom(ChangeKeys(lines, "FormChange0"));
  EXPECT_EQ(back.Quad, cut.Quad);
}

TEST(Quad, HitTestsConvexityAndEdgeMoves) {
  TQuad q = QuadOf(kC1, kC2, kC3, kC4);
  q.Prepare(640, 480);
  EXPECT_TRUE(q.IsConvex());
  EXPECT_TRUE(q.Contains(300, 250));
  EXPECT_FALSE(q.Contains(10, 10));
  EXPECT_EQ(q.CornerHit(152, 108, 10), 1);
  EXPECT_EQ(q.CornerHit(300, 250, 10), 0);
  EXPECT_EQ(q.EdgeHit(120, 255, 3), 0);  // on the left edge
  // Moving the left edge keeps it on the perspective of the rectangle: its new corners are the
  // images of the same horizontal fraction.
  const QuadPoint expected1 = q.MapPoint(0, -0.1), expected2 = q.MapPoint(1, -0.1);
  q.MoveEdge(0, -0.1 * std::hypot(kC4.x - kC1.x, kC4.y - kC1.y));
  EXPECT_NEAR(q.C1.x, expected1.x, 1e-6);
  EXPECT_NEAR(q.C2.y, expected2.y, 1e-6);
  TQuad twisted = QuadOf(kC1, kC3, kC2, kC4);
  twisted.Prepare(640, 480);
  EXPECT_FALSE(twisted.IsConvex());
}

TEST(Quad, InitPerspectiveAndNeedsInit) {
  TQuad q;
  EXPECT_TRUE(q.NeedsInit(400, 300));
  q.InitPerspective(400, 300);
  EXPECT_FALSE(q.IsRectangular());
  EXPECT_EQ(q.Left, 100);
  EXPECT_EQ(q.Right, 300);
  EXPECT_EQ(q.Top, 75);
  EXPECT_EQ(q.Bottom, 225);
  EXPECT_FALSE(q.NeedsInit(400, 300));
  EXPECT_TRUE(q.NeedsInit(250, 300));  // the right corners lie beyond a smaller picture
}

Bitmap MarkedFrame(int w, int h, int margin) {
  Bitmap b(w, h);
  b.Fill(90, 90, 90);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (x < margin || y < margin || x >= w - margin || y >= h - margin) b.SetPixel(x, y, 2, 1, 0);
  return b;
}

TEST(ClearRect, FindsTheLargestClearRectangleOfTheRatio) {
  const Bitmap b = MarkedFrame(200, 100, 10);
  Rect r;
  ASSERT_TRUE(FindClearRect(b, r, 0.5));
  EXPECT_GE(r.left, 10);
  EXPECT_LE(r.right, 190);
  EXPECT_GE(r.top, 10);
  EXPECT_LE(r.bottom, 90);
  EXPECT_GE(r.Width(), 155);  // shrunk no more than needed
  EXPECT_NEAR(double(r.Height()) / r.Width(), 0.5, 0.02);
}

TEST(ClearRect, FewMarkedBorderPixelsMeanNothingToCrop) {
  Bitmap b(200, 100);
  b.Fill(90, 90, 90);
  for (int x = 0; x < 4; ++x) b.SetPixel(x, 0, 2, 1, 0);  // 4 < (2 * 199 + 2 * 99) / 100 = 5
  Rect r;
  EXPECT_FALSE(FindClearRect(b, r, 0.5));
}

// ---- Pinned bytes -----------------------------------------------------------------------------
// The alignment in its perspective mode on the pin picture: the rectified bytes, after the
// automatic crop where it is on, and the moved optical centre, recorded from the straightforward
// form of the rectifying warp.

TEST(Quad, PerspectiveAlignmentPinnedBytes) {
  struct Case {
    const char* name;
    float ratio, barrel;
    int vertPercent;
    bool autoCut;
    uint64_t pin;
  };
  const Case cases[] = {
      {"fixed ratio", 203.0f / 301, 0, 100, true, 0xc908362dfb84889a},
      {"free ratio", 0, 0, 100, true, 0x4aff6448d764aa3e},
      {"barrel", 203.0f / 301, 0.05f, 100, true, 0x59362a621ac7ab86},
      {"half vertical, automatic ratio", -3, 0, 50, true, 0x6e8f479a5f4ba829},
      {"no crop", 203.0f / 301, 0, 100, false, 0x790f15c8a199e756},
  };
  const Bitmap picture = test::PinPicture(301, 203);
  test::PinCheck check;
  check.Input(test::HashOf(picture));
  for (const Case& c : cases) {
    TFormAligning change;
    change.Params.PerspWithQuad = true;
    change.Params.AutoCut = c.autoCut;
    TQuad& q = change.Quad;
    q.Left = 30, q.Top = 20, q.Right = 270, q.Bottom = 180;
    q.dC1x = 18, q.dC1y = 3, q.dC2y = 6, q.dC3x = 4, q.dC4x = -15;
    q.Ratio = c.ratio, q.BarrelDist = c.barrel, q.VertPercent = c.vertPercent;
    check.ExpectOnThreads(c.name, c.pin, [&] {
      Bitmap b = picture;
      TProcess e;
      e.SetCentre(301, 203, 1, false);
      change.Apply(b, e);
      return test::PinHash().Add(b).Add(e.Centre().x).Add(e.Centre().y).Value();
    });
  }
}

}  // namespace
}  // namespace kv
