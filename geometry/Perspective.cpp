// The perspective geometry of TQuad: vanishing points, the perspective-correct mapping of the
// rectified rectangle into the picture, the estimation of the rectangle's true shape, partial
// rectification, expansion to the picture borders and the rectifying warp.
#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <vector>

#include "base/Parallel.h"
#include "geometry/Perspective.h"

#include "base/FastRound.h"
#include "geometry/Quad.h"
#include "geometry/Warp.h"

namespace kv {

namespace {

QuadPoint operator+(QuadPoint a, QuadPoint b) { return {a.x + b.x, a.y + b.y}; }
QuadPoint operator-(QuadPoint a, QuadPoint b) { return {a.x - b.x, a.y - b.y}; }
QuadPoint operator*(QuadPoint a, double f) { return {a.x * f, a.y * f}; }
double Length(QuadPoint a) { return std::hypot(a.x, a.y); }
double Dot(QuadPoint a, QuadPoint b) { return a.x * b.x + a.y * b.y; }
double Cross(QuadPoint a, QuadPoint b) { return a.x * b.y - a.y * b.x; }
int RoundInt(double v) { return RoundToInt(v); }
QuadPoint Rounded(QuadPoint p) { return {std::nearbyint(p.x), std::nearbyint(p.y)}; }

// The intersection of the line through a and b with the line through c and d; false when they
// are parallel.
bool Intersect(QuadPoint a, QuadPoint b, QuadPoint c, QuadPoint d, QuadPoint& out) {
  const QuadPoint r = b - a, s = d - c;
  const double den = Cross(r, s);
  if (den == 0 || !std::isfinite(den)) return false;
  const double t = Cross(c - a, s) / den;
  out = a + r * t;
  return std::isfinite(out.x) && std::isfinite(out.y);
}

// Walks must end: a ratio above 20 is no picture.
constexpr int kMaxRatioSteps = 20000;
// Expansion steps before giving up (each step grows the quad by a fifteenth of its shortest edge).
constexpr int kMaxExpansionSteps = 400;

// The projective map of the unit square (b horizontal, a vertical) onto the quad's corners, and
// its inverse. Used where a position must be found for a picture point.
struct Homography {
  double m[3][3]{};  // [x y w] = [b a 1] * m
  bool valid = false;

  static Homography FromCorners(QuadPoint p0, QuadPoint p1, QuadPoint p2, QuadPoint p3) {
    // p0 = (0,0), p1 = (1,0), p2 = (1,1), p3 = (0,1) in (b, a).
    Homography h;
    const double dx1 = p1.x - p2.x, dx2 = p3.x - p2.x, dx3 = p0.x - p1.x + p2.x - p3.x;
    const double dy1 = p1.y - p2.y, dy2 = p3.y - p2.y, dy3 = p0.y - p1.y + p2.y - p3.y;
    double a13 = 0, a23 = 0;
    if (dx3 != 0 || dy3 != 0) {
      const double det = dx1 * dy2 - dx2 * dy1;
      if (det == 0) return h;
      a13 = (dx3 * dy2 - dx2 * dy3) / det;
      a23 = (dx1 * dy3 - dx3 * dy1) / det;
    }
    h.m[0][0] = p1.x - p0.x + a13 * p1.x;
    h.m[0][1] = p1.y - p0.y + a13 * p1.y;
    h.m[0][2] = a13;
    h.m[1][0] = p3.x - p0.x + a23 * p3.x;
    h.m[1][1] = p3.y - p0.y + a23 * p3.y;
    h.m[1][2] = a23;
    h.m[2][0] = p0.x;
    h.m[2][1] = p0.y;
    h.m[2][2] = 1;
    h.valid = true;
    return h;
  }

  // (b, a) of the picture point (x, y).
  bool Inverse(double x, double y, double& b, double& a) const {
    if (!valid) return false;
    const auto& M = m;
    // Adjugate of M; [b a w] = [x y 1] * adj(M) up to a factor.
    const double i00 = M[1][1] * M[2][2] - M[1][2] * M[2][1], i01 = M[0][2] * M[2][1] - M[0][1] * M[2][2],
                 i02 = M[0][1] * M[1][2] - M[0][2] * M[1][1];
    const double i10 = M[1][2] * M[2][0] - M[1][0] * M[2][2], i11 = M[0][0] * M[2][2] - M[0][2] * M[2][0],
                 i12 = M[0][2] * M[1][0] - M[0][0] * M[1][2];
    const double i20 = M[1][0] * M[2][1] - M[1][1] * M[2][0], i21 = M[0][1] * M[2][0] - M[0][0] * M[2][1],
                 i22 = M[0][0] * M[1][1] - M[0][1] * M[1][0];
    const double u = x * i00 + y * i10 + i20, v = x * i01 + y * i11 + i21, w = x * i02 + y * i12 + i22;
    if (w == 0 || !std::isfinite(w)) return false;
    b = u / w;
    a = v / w;
    return std::isfinite(a) && std::isfinite(b);
  }
};

}  // namespace

void TQuad::UpdateCorners() {
  C1 = {Left + dC1x, Top + dC1y};
  C2 = {Left + dC2x, Bottom + dC2y};
  C3 = {Right + dC3x, Bottom + dC3y};
  C4 = {Right + dC4x, Top + dC4y};
}

void TQuad::StoreCorners() {
  dC1x = C1.x - Left, dC1y = C1.y - Top;
  dC2x = C2.x - Left, dC2y = C2.y - Bottom;
  dC3x = C3.x - Right, dC3y = C3.y - Bottom;
  dC4x = C4.x - Right, dC4y = C4.y - Top;
}

void TQuad::Prepare(int width, int height) {
  PictureWidth = width;
  PictureHeight = height;
  CentreX = width / 2;
  CentreY = height / 2;
  R = std::max(width, height) / 2.0;
  UpdateCorners();
  // The 0.001 terms keep parallel edges finite: their vanishing point lies far away.
  const double p = C3.x - C4.x - 0.001, q = C3.y - C4.y - 0.001;
  v = ((C1.y - C4.y) * p - (C1.x - C4.x) * q) / (q * (C2.x - C1.x) - p * (C2.y - C1.y));
  V1 = C1 + (C2 - C1) * v;
  const double s = C2.x - C3.x, t = C2.y - C3.y;
  w = ((C4.y - C3.y) * s - (C4.x - C3.x) * t) / (t * (C1.x - C4.x - 0.001) - s * (C1.y - C4.y - 0.001));
  V2 = C4 + (C1 - C4) * w;
  if (Ratio == -2) ShapeRatio = static_cast<float>(EstimateRatio(FocalLength));
  else if (Ratio == -3) ShapeRatio = static_cast<float>(EstimateRatio(0));
  else if (Ratio == -1) ShapeRatio = FixWidth > 0 ? static_cast<float>(double(FixHeight) / FixWidth) : 0.0f;
  else if (Ratio > 0) ShapeRatio = Ratio;
}

QuadPoint TQuad::MapPoint(double a, double b, int* hit) const {
  const double f = (1 - b) * w / ((1 - b) + w - 1);
  const QuadPoint T = C4 + (C1 - C4) * f;
  const double g = a * v / (a + v - 1);
  const QuadPoint S = C1 + (C2 - C1) * g;
  const QuadPoint e = S - V2;
  const double h = ((V1.y - V2.y) * e.x - (V1.x - V2.x) * e.y) / (e.y * (T.x - V1.x) - e.x * (T.y - V1.y));
  const QuadPoint result = V1 + (T - V1) * h;
  if (hit) {
    *hit = 0;
    const auto near = [&](QuadPoint r) { return std::abs(result.x - r.x) <= 3 && std::abs(result.y - r.y) <= 3; };
    if (near(Ref1)) *hit = 1;
    else if (near(Ref2)) *hit = 2;
    else if (near(Ref4)) *hit = 4;
  }
  return result;
}

QuadPoint TQuad::Distort(QuadPoint p) const {
  if (BarrelDist == 0 || R <= 0) return p;
  const double dx = p.x - CentreX, dy = p.y - CentreY;
  const double len = std::hypot(dx, dy);
  const double rho = len / R;
  if (!(rho > 0)) return p;
  const double k = BarrelDist;
  const double rho2 = rho * ((rho * rho - 1) * k + 1);
  const double scale = rho2 * R / len;
  return {CentreX + dx * scale, CentreY + dy * scale};
}

void TQuad::OutputSize(int& width, int& height) const {
  const double mw = (C4.x + C3.x) / 2 - (C1.x + C2.x) / 2;
  const double mh = (C2.y + C3.y) / 2 - (C1.y + C4.y) / 2;
  const double q = mw != 0 ? mh / mw : 0;
  double ow = mw, oh = mh;
  // A shape that could not be estimated (the tool refuses to cut then) keeps the mean size
  // rather than a picture ten times wider than high.
  double r = Ratio > 0 ? Ratio : (Ratio == -2 || Ratio == -3) && !EstimateFailed ? ShapeRatio : 0;
  if (Ratio == -1) {
    ow = FixWidth, oh = FixHeight;
  } else if (r > 0) {
    if (r <= q) ow = mh / r;
    else oh = mw * r;
  }
  const auto toInt = [](double d) { return std::isfinite(d) && std::abs(d) < 1e9 ? RoundInt(d) : 0; };
  width = toInt(ow);
  height = toInt(oh);
}

double TQuad::EstimateRatio(double focalLength) {
  const double W = PictureWidth, H = PictureHeight;
  const double D = std::hypot(W, H);
  const QuadPoint O{W / 2, H / 2};
  const QuadPoint dir = V2 - V1;
  const double l = Length(dir);
  EstimateFailed = false;
  const auto fail = [&] {
    if (focalLength <= 0) EstimatedFocal = 0;
    EstimateFailed = true;
    return 0.101;
  };
  if (!(l > 0) || !std::isfinite(l) || D <= 0) return fail();
  // The foot of the perpendicular from the principal point onto the horizon, and its signed
  // position along V1 -> V2 (a distance would accept a foot outside the segment on V1's side).
  const double along = Dot(O - V1, dir) / l;
  const QuadPoint F = V1 + dir * (along / l);
  const double o = Length(O - F);
  const QuadPoint n{(V1.y - V2.y) / l, (V2.x - V1.x) / l};
  const double frame = std::sqrt(1872.0);  // diagonal of the 35 mm frame
  double E;
  if (focalLength > 0) {
    const double fpx = D / frame * focalLength;
    E = std::sqrt(o * o + fpx * fpx);
  } else {
    const double c = along;
    if (c <= l * 0.00001 || c > l * 0.99999) return fail();
    E = std::sqrt(c * (l - c));  // where V1 and V2 subtend a right angle
    EstimatedFocal = E > o ? static_cast<float>(std::sqrt(E * E - o * o) / D * frame) : 0.0f;
  }
  // The eye folded into the picture plane; the bisector of its view of V1 and V2 points at the
  // vanishing point of the 45 degree diagonals.
  const QuadPoint P = F - n * E;
  const QuadPoint toV1 = V1 - P, toV2 = V2 - P;
  const QuadPoint u = toV1 * (1 / Length(toV1)) + toV2 * (1 / Length(toV2));
  QuadPoint V45;
  if (!Intersect(P, P + u, V1, V2, V45)) return fail();
  QuadPoint K;
  double a;
  bool fromRight;
  if (v >= 0 && w >= 0) {
    if (!Intersect(C4, V45, C3, C2, K)) return fail();
    a = 1, fromRight = true;
  } else if (v < 0 && w >= 0) {
    if (!Intersect(C3, V45, C4, C1, K)) return fail();
    a = 0, fromRight = true;
  } else if (v >= 0) {
    if (!Intersect(C1, V45, C3, C2, K)) return fail();
    a = 1, fromRight = false;
  } else {
    if (!Intersect(C2, V45, C4, C1, K)) return fail();
    a = 0, fromRight = false;
  }
  for (int step = 1; step <= kMaxRatioSteps; ++step) {
    const double b = fromRight ? 1 - step / 1000.0 : step / 1000.0;
    const double x = MapPoint(a, b).x;
    if (fromRight ? x <= K.x : x >= K.x) return step / 1000.0;
  }
  return fail();
}

void TQuad::ApplyPartialRectification() {
  UpdateCorners();
  const double dh = 1 - HorzPercent / 100.0;
  if (dh != 0 && C3.y != C4.y) {
    const QuadPoint c3 = C3, c4 = C4;
    C4 = c4 + (c4 - c3) * ((c4.y - C1.y) * dh / (c3.y - c4.y));
    C3 = c3 + (c3 - c4) * ((c3.y - C2.y) * dh / (c4.y - c3.y));
    StoreCorners();
  }
  UpdateCorners();
  const double dv = 1 - VertPercent / 100.0;
  if (dv != 0 && C4.x != C1.x) {
    const QuadPoint c1 = C1, c4 = C4;
    C1 = c1 + (c1 - c4) * ((c1.x - C2.x) * dv / (c4.x - c1.x));
    C4 = c4 + (c4 - c1) * ((c4.x - C3.x) * dv / (c1.x - c4.x));
    StoreCorners();
  }
  Prepare(PictureWidth, PictureHeight);
}

void TQuad::MoveEdge(int edge, double d) {
  const bool horizontal = edge == 0 || edge == 2;
  const double len = horizontal ? Length(C4 - C1) : Length(C2 - C1);
  if (!(len > 0)) return;
  const double e = edge < 2 ? d / len : (len + d) / len;
  switch (edge) {
    case 0: {
      const QuadPoint n1 = MapPoint(0, e), n2 = MapPoint(1, e);
      C1 = n1, C2 = n2;
      break;
    }
    case 2: {
      const QuadPoint n4 = MapPoint(0, e), n3 = MapPoint(1, e);
      C4 = n4, C3 = n3;
      break;
    }
    case 1: {
      const QuadPoint n1 = MapPoint(e, 0), n4 = MapPoint(e, 1);
      C1 = n1, C4 = n4;
      break;
    }
    case 3: {
      const QuadPoint n2 = MapPoint(e, 0), n3 = MapPoint(e, 1);
      C2 = n2, C3 = n3;
      break;
    }
    default: return;
  }
  StoreCorners();
  Prepare(PictureWidth, PictureHeight);
}

void TQuad::ExpandToBorders() {
  const int W = PictureWidth, H = PictureHeight;
  Prepare(W, H);
  Ref1 = Rounded(C1), Ref2 = Rounded(C2), Ref4 = Rounded(C4);
  for (int step = 0; step < kMaxExpansionSteps; ++step) {
    const auto inside = [&](int edge) {
      switch (edge) {
        case 0: return (C1.x + C2.x) / 2 >= 0;
        case 1: return (C1.y + C4.y) / 2 >= 0;
        case 2: return (C3.x + C4.x) / 2 <= W;
        default: return (C2.y + C3.y) / 2 <= H;
      }
    };
    if (!inside(0) && !inside(1) && !inside(2) && !inside(3)) break;
    if (ShapeRatio > 0 && (ShapeRatio >= 5 || ShapeRatio <= 0.2)) break;
    const double shortest =
        std::min({Length(C2 - C1), Length(C3 - C2), Length(C4 - C3), Length(C1 - C4)});
    const double d = shortest / 15;
    if (!(d > 0.01) || !std::isfinite(d)) break;
    for (int edge = 0; edge < 4; ++edge)
      if (inside(edge)) MoveEdge(edge, edge < 2 ? -d : d);
  }
}

void TQuad::MoveCorner(int corner, double dx, double dy) {
  switch (corner) {
    case 1: dC1x += dx, dC1y += dy; break;
    case 2: dC2x += dx, dC2y += dy; break;
    case 3: dC3x += dx, dC3y += dy; break;
    case 4: dC4x += dx, dC4y += dy; break;
    default: break;
  }
  UpdateCorners();
}

bool TQuad::Contains(double x, double y) const {
  const QuadPoint p{x, y};
  const QuadPoint c[4] = {C1, C2, C3, C4};
  for (int i = 0; i < 4; ++i)
    if (Cross(c[(i + 1) % 4] - c[i], p - c[i]) > 0) return false;
  return true;
}

int TQuad::CornerHit(double x, double y, double tolerance) const {
  const QuadPoint c[4] = {C1, C2, C3, C4};
  for (int i = 0; i < 4; ++i)
    if (std::abs(c[i].x - x) <= tolerance && std::abs(c[i].y - y) <= tolerance) return i + 1;
  return 0;
}

int TQuad::EdgeHit(double x, double y, double tolerance) const {
  const QuadPoint p{x, y};
  const QuadPoint ends[4][2] = {{C1, C2}, {C1, C4}, {C4, C3}, {C2, C3}};
  for (int edge = 0; edge < 4; ++edge) {
    const QuadPoint a = ends[edge][0], d = ends[edge][1] - a;
    const double len2 = Dot(d, d);
    const double t = len2 > 0 ? std::clamp(Dot(p - a, d) / len2, 0.0, 1.0) : 0;
    if (Length(p - (a + d * t)) <= tolerance) return edge;
  }
  return -1;
}

bool TQuad::IsConvex() const {
  const QuadPoint c[4] = {C1, C2, C3, C4};
  for (int i = 0; i < 4; ++i)
    if (!(Cross(c[(i + 1) % 4] - c[i], c[(i + 2) % 4] - c[(i + 1) % 4]) < -0.2)) return false;
  return true;
}

void TQuad::InitPerspective(int w, int h) {
  Reset();
  Left = w / 4, Right = 3 * w / 4, Top = h / 4, Bottom = 3 * h / 4;
  // Offsets below one pixel: the quad counts as a quad while it still looks like a rectangle.
  dC1x += 0.43, dC1y += 0.29, dC4x += -0.49, dC4y += 0.31;
  BarrelDist = 0;
  UpdateCorners();
}

bool TQuad::NeedsInit(int w, int h) const {
  if (IsRectangular()) return true;
  const QuadPoint c1 = Rounded({Left + dC1x, Top + dC1y}), c2 = Rounded({Left + dC2x, Bottom + dC2y});
  const QuadPoint c3 = Rounded({Right + dC3x, Bottom + dC3y}), c4 = Rounded({Right + dC4x, Top + dC4y});
  if (c2.y > h - 1 || c3.y > h - 1) return true;
  if (c3.x > w - 1 || c4.x > w - 1) return true;
  return c1.x == 0 && c1.y == 0 && c2.x == 0 && c2.y == 0;
}

bool TQuad::InverseMap(double x, double y, double& a, double& b) const {
  return Homography::FromCorners(C1, C4, C3, C2).Inverse(x, y, b, a);
}

void TQuad::Rectify(Bitmap& bitmap, TQuad* used) const {
  const int W = bitmap.Width(), H = bitmap.Height();
  TQuad q = *this;
  q.Prepare(W, H);
  if (q.VertPercent < 100 || q.HorzPercent < 100) {
    if (q.Ratio == -3) {
      // The focal length of the whole quad also governs the partially rectified one.
      q.FocalLength = q.EstimatedFocal;
      q.Ratio = -2;
    }
    q.ApplyPartialRectification();
  }
  if (q.Expand) q.ExpandToBorders();
  else q.Prepare(W, H);
  int ow = 0, oh = 0;
  q.OutputSize(ow, oh);
  if (q.Expand && q.Ratio > 0 && ow > 1 && oh > 1) {
    // Where the original corners C1, C2 and C4 land in the output grid tells the shape the
    // expanded warp gives the original quad; the height is corrected to the wanted ratio.
    double a1, b1, a2, b2, a4, b4;
    if (q.InverseMap(q.Ref1.x, q.Ref1.y, a1, b1) && q.InverseMap(q.Ref2.x, q.Ref2.y, a2, b2) &&
        q.InverseMap(q.Ref4.x, q.Ref4.y, a4, b4)) {
      const double row1 = std::nearbyint(a1 * (oh - 1)), row2 = std::nearbyint(a2 * (oh - 1));
      const double col1 = std::nearbyint(b1 * (ow - 1)), col4 = std::nearbyint(b4 * (ow - 1));
      if (col4 != col1) {
        const double g = (row2 - row1) / (col4 - col1);
        if (g > 0) oh = RoundInt(oh * double(q.Ratio) / g);
      }
    }
  }
  if (ow < 2 || oh < 2 || double(ow) * oh > warp::kMaxWarpPixels)
    throw std::length_error("Das entzerrte Bild hätte die unbrauchbare Größe " + std::to_string(ow) + " x " +
                            std::to_string(oh) + " Pixel.");
  Bitmap result(ow, oh);
  // T depends only on the column and S only on the row: both are computed once.
  // Each column keeps T - V1, the direction from V1 through its point T.
  std::vector<QuadPoint> top(static_cast<size_t>(ow));
  for (int c = 0; c < ow; ++c) {
    const double b = double(c) / (ow - 1);
    const double f = (1 - b) * q.w / ((1 - b) + q.w - 1);
    const QuadPoint T = q.C4 + (q.C1 - q.C4) * f;
    top[static_cast<size_t>(c)] = {T.x - q.V1.x, T.y - q.V1.y};
  }
  const bool distort = q.BarrelDist != 0;
  const CubicCell* cells = &CubicWeights(0, 0);
  ParallelRows(0, oh, [&](int first, int last) {
    for (int r = first; r < last; ++r) {
      const double a = double(r) / (oh - 1);
      const double g = a * q.v / (a + q.v - 1);
      const QuadPoint S = q.C1 + (q.C2 - q.C1) * g;
      const QuadPoint e = S - q.V2;
      const double num = (q.V1.y - q.V2.y) * e.x - (q.V1.x - q.V2.x) * e.y;
      uint8_t* out = result.Row(r);
      for (int c = 0; c < ow; ++c, out += 3) {
        const QuadPoint& d = top[static_cast<size_t>(c)];
        const double h = num / (e.y * d.x - e.x * d.y);
        QuadPoint p{q.V1.x + d.x * h, q.V1.y + d.y * h};
        if (distort) p = q.Distort(p);
        const float x = static_cast<float>(p.x), y = static_cast<float>(p.y);
        if (x >= 1 && x < W - 3 && y >= 1 && y < H - 3) warp::CubicAt(bitmap, x, y, out, cells);
        else PutMarker(out);
      }
    }
  });
  if (used) *used = q;
  bitmap = std::move(result);
}

// ---- automatic crop -------------------------------------------------------------------------

bool FindClearRect(const Bitmap& bitmap, Rect& rect, double ratio) {
  const int W = bitmap.Width(), H = bitmap.Height();
  if (W < 2 || H < 2 || !(ratio > 0) || !std::isfinite(ratio)) return false;
  const auto marked = [&](int x, int y) { return IsMarker(bitmap.Row(y) + 3 * x); };
  long long count = 0;
  for (int x = 0; x < W; ++x) count += marked(x, 0) + marked(x, H - 1);
  for (int y = 1; y < H - 1; ++y) count += marked(0, y) + marked(W - 1, y);
  if (count < (2LL * (W - 1) + 2LL * (H - 1)) / 100) return false;
  // The largest centred rectangle of the ratio, shrunk symmetrically until its test points are
  // all clear.
  double rw = W, rh = W * ratio;
  if (rh > H) rh = H, rw = H / ratio;
  while (rw >= 2 && rh >= 2) {
    const int left = RoundInt((W - rw) / 2), top = RoundInt((H - rh) / 2);
    const int right = std::min(W, left + RoundInt(rw)), bottom = std::min(H, top + RoundInt(rh));
    if (right - left >= 2 && bottom - top >= 2) {
      const int l = left, t = top, r = right - 1, b = bottom - 1;
      const int mx = (l + r) / 2, my = (t + b) / 2;
      bool clear = !marked(l, t) && !marked(r, t) && !marked(l, b) && !marked(r, b) && !marked(mx, t) &&
                   !marked(mx, b) && !marked(l, my) && !marked(r, my);
      for (int x : {W / 4, 3 * W / 4})
        if (clear && x > l && x < r) clear = !marked(x, t) && !marked(x, b);
      for (int y : {H / 4, 3 * H / 4})
        if (clear && y > t && y < b) clear = !marked(l, y) && !marked(r, y);
      if (clear) {
        rect = {left, top, right, bottom};
        return true;
      }
    }
    rw -= 2;
    rh -= 2 * ratio;
  }
  return false;
}

bool CentreAfterRectify(const TQuad& used, int centreX, int centreY, int newWidth, int newHeight, int& newX,
                        int& newY) {
  double a, b;
  if (!used.InverseMap(centreX, centreY, a, b)) return false;
  if (a < -5 || a > 5 || b < -5 || b > 5) return false;
  // The search of the tool walks thousandths of the fractions.
  newX = RoundInt(std::nearbyint(b * 1000) / 1000 * newWidth);
  newY = RoundInt(std::nearbyint(a * 1000) / 1000 * newHeight);
  return true;
}

}  // namespace kv
