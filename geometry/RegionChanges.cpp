// Painting and blending of the local tools: the clone stamp, the preset brush stroke and the
// gradient, with the gradient's geometry for its tool.
#include <algorithm>
#include <array>
#include <cmath>

#include "base/Parallel.h"
#include "geometry/FormTools.h"

#include "base/FastRound.h"

namespace kv {

namespace {

// Exponents for hardness 1 to 9. At half the radius, 0.4 gives 0.5^0.4 ≈ 0.76 and a weight of
// cos²(0.76·π/2) ≈ 0.14, while 20 gives about 1e-6 and a weight near 1, so hard brushes stay full
// until close to the rim.
constexpr std::array<double, 9> kHardness = {0.4, 0.6, 0.8, 1.1, 1.5, 2.0, 3.0, 5.5, 20.0};

// Linear blend rounded to the nearest value: dst 100, src 200 and w 0.25 give 125. The clamp
// bounds the result to a byte.
uint8_t Mix(uint8_t dst, uint8_t src, float w) {
  const float v = std::nearbyint((1.0f - w) * float(dst) + w * float(src));
  return static_cast<uint8_t>(std::clamp(v, 0.0f, 255.0f));
}

int RoundInt(double v) { return RoundToInt(v); }

}  // namespace

// Out-of-range hardness is clamped: 0 uses 0.4 and 12 uses 20.
double HardnessExponent(int hardness) { return kHardness[static_cast<size_t>(std::clamp(hardness, 1, 9) - 1)]; }

// Returns -1 (skip the pixel) when r is not positive or d lies beyond r, NaN included. Otherwise
// it returns cos² of q^k · π/2 times opacity, which is opacity at the centre and 0 at the rim.
float BrushWeight(float d, float r, double k, float opacity) {
  if (!(r > 0)) return -1;
  const float q = d / r;
  if (!(q <= 1.0f)) return -1;
  const float c = std::cos(static_cast<float>(std::pow(double(q), k)) * 1.5708f);
  return c * c * opacity;
}

// ---- clone stamp ----

int TFormClone::Apply(Bitmap& bitmap, TProcess&) {
  if (r <= 0 || bitmap.Empty()) return 0;
  const int W = bitmap.Width(), H = bitmap.Height();
  const double k = HardnessExponent(ri);
  const float radius = static_cast<float>(r);
  // Row by row from the top, left to right: where source and destination overlap, pixels
  // written earlier in this stamp serve again as source, so this loop stays sequential.
  for (int j = std::max(0, sY - r); j < std::min(H, sY + r); ++j) {
    // The destination is offset from the source by (X - sX, Y - sY). Source rows whose target row
    // falls outside the picture are skipped.
    const int ty = Y + j - sY;
    if (ty < 0 || ty >= H) continue;
    for (int i = std::max(0, sX - r); i < std::min(W, sX + r); ++i) {
      const int tx = X + i - sX;
      if (tx < 0 || tx >= W) continue;
      // The distance is measured from the source centre (sX, sY), so the brush shape is centred on
      // the source.
      const float d = std::sqrt(float((i - sX) * (i - sX) + (j - sY) * (j - sY)));
      const float w = BrushWeight(d, radius, k, cv);
      if (w < 0) continue;
      const uint8_t* s = bitmap.Row(j) + 3 * i;
      uint8_t* t = bitmap.Row(ty) + 3 * tx;
      for (int c = 0; c < 3; ++c) t[c] = Mix(t[c], s[c], w);
    }
  }
  return 0;
}

// ---- preset stroke ----

void TFormPresetTool::PaintStroke(Bitmap& bitmap, const Bitmap& effect) const {
  // The effect picture is read at the same coordinates, and only the area common to both pictures
  // is painted. Rows and columns run from centre - r to centre + r inclusive, at full opacity.
  if (r <= 0) return;
  const int W = std::min(bitmap.Width(), effect.Width()), H = std::min(bitmap.Height(), effect.Height());
  const double k = HardnessExponent(ri);
  const float radius = static_cast<float>(r);
  for (int y = std::max(0, Y - r); y <= std::min(H - 1, Y + r); ++y) {
    const uint8_t* e = effect.Row(y);
    uint8_t* b = bitmap.Row(y);
    for (int x = std::max(0, X - r); x <= std::min(W - 1, X + r); ++x) {
      const float d = std::sqrt(float((x - X) * (x - X) + (y - Y) * (y - Y)));
      const float w = BrushWeight(d, radius, k, 1.0f);
      if (w < 0) continue;
      for (int c = 0; c < 3; ++c) b[3 * x + c] = Mix(b[3 * x + c], e[3 * x + c], w);
    }
  }
}

// ---- gradient ----

TFormGradient::Pt TFormGradient::P0() const { return {RoundInt(W * X0), RoundInt(H * Y0)}; }
// Both points are kept as fractions of W and H, so they follow the picture size set by SetSize.
TFormGradient::Pt TFormGradient::P1() const { return {RoundInt(W * X1), RoundInt(H * Y1)}; }
TFormGradient::Pt TFormGradient::Mid() const {
  const Pt a = P0(), b = P1();
  return {(a.x + b.x) / 2, (a.y + b.y) / 2};
}
// The radial centre lies at fraction ex along P0 → P1. With ex above 1 it lies beyond P1.
double TFormGradient::CentreX() const { return W * X0 + (W * X1 - W * X0) * ex; }
double TFormGradient::CentreY() const { return H * Y0 + (H * Y1 - H * Y0) * ex; }
TFormGradient::Pt TFormGradient::Centre() const { return {RoundInt(CentreX()), RoundInt(CentreY())}; }
// About 1.2% of the diagonal, so a 3000 x 4000 picture has handles of 60 pixels.
int TFormGradient::HandleSize() const { return RoundInt(std::sqrt(double(W) * W + double(H) * H) * 0.012); }

void TFormGradient::BlendGradient(Bitmap& bitmap, const Bitmap& effect) {
  // A strength of 0 does nothing. A negative strength copies the whole effect, and -2 also inverts
  // it. Differing sizes leave the bitmap unchanged.
  if (st == 0 || bitmap.Empty()) return;
  if (effect.Width() != bitmap.Width() || effect.Height() != bitmap.Height()) return;
  if (st < 0) {
    bitmap = effect;
    if (st == -2)
      ParallelRows(0, bitmap.Height(), [&](int first, int last) {
        for (int y = first; y < last; ++y) {
          uint8_t* row = bitmap.Row(y);
          for (int i = 0; i < 3 * bitmap.Width(); ++i) row[i] = static_cast<uint8_t>(255 - row[i]);
        }
      });
    return;
  }
  // Setting the size first makes P0, P1 and Centre come out in this bitmap's pixels.
  SetSize(bitmap.Width(), bitmap.Height());
  const float s = st / 100.0f;
  // A sin² easing scaled by the strength: with st 50, t = 0.5 reads entry 250, sin²(π/4) = 0.5, so
  // w = 0.25.
  std::array<float, 500> table;
  for (int i = 0; i < 500; ++i) {
    const float v = static_cast<float>(std::sin(i * (M_PI / 2) / 500));
    table[static_cast<size_t>(i)] = v * v * s;
  }
  const Pt p0 = P0(), p1 = P1(), c = Centre();
  // The squared length is kept in 64 bits.
  const long long dx = p1.x - p0.x, dy = p1.y - p0.y;
  const long long L = dx * dx + dy * dy;
  float r0 = 0, q = 0;
  // Radial t is (distance − r0) / (r1 − r0): 0 on P0's circle and 1 on P1's. When r1 < r0, q is
  // negative and the effect grows inward.
  if (rad) {
    r0 = std::hypot(float(p0.x - c.x), float(p0.y - c.y));
    const float r1 = std::hypot(float(p1.x - c.x), float(p1.y - c.y));
    if (r1 == r0) return;  // no transition at this size
    q = 1.0f / (r1 - r0);
  } else if (L == 0) {
    return;  // both points coincide at this size
  }
  ParallelRows(0, bitmap.Height(), [&](int first, int last) {
    for (int y = first; y < last; ++y) {
      uint8_t* b = bitmap.Row(y);
      const uint8_t* e = effect.Row(y);
      for (int x = 0; x < bitmap.Width(); ++x, b += 3, e += 3) {
        float t;
        if (rad) t = q * std::hypot(float(x - c.x), float(y - c.y)) - r0 * q;
        else t = float((x - p0.x) * dx + (y - p0.y) * dy) / float(L);
        // Pixels with t ≤ 0 (or NaN) keep the original. Pixels with t ≥ 1 get the full strength s.
        if (!(t > 0)) continue;
        const float w = t >= 1 ? s : table[static_cast<size_t>(std::min(499, static_cast<int>(t * 500)))];
        for (int k = 0; k < 3; ++k)
          b[k] = static_cast<uint8_t>(std::clamp(std::nearbyint((float(e[k]) - float(b[k])) * w + float(b[k])), 0.0f, 255.0f));
      }
    }
  });
}

void TFormGradient::ResetGeometry(int width, int height) {
  SetSize(width, height);
  X0 = 0.5, Y0 = 0.5, X1 = 0.5, Y1 = 0.25, ex = 1.3;
}

// Both points move by the offset from the rounded midpoint, converted to fractions, so the
// gradient keeps its shape.
void TFormGradient::MoveMid(int x, int y) {
  const Pt m = Mid();
  const double ddx = double(x - m.x) / W, ddy = double(y - m.y) / H;
  X0 += ddx, X1 += ddx, Y0 += ddy, Y1 += ddy;
}

void TFormGradient::MoveCentre(int x, int y) {
  const double ddx = (x - CentreX()) / W, ddy = (y - CentreY()) / H;
  X0 += ddx, X1 += ddx, Y0 += ddy, Y1 += ddy;
}

// Linear: P0 follows the pointer unless it would land on P1. Radial: the centre stays put. The new
// P0 lies at distance m from it and P1 at distance l, ex becomes m / (m − l), and P1 is solved
// from centre = x(1 − ex) + P1·ex. For example, m 30 and l 10 give ex 1.5, and P1 ends up 10 from
// the centre on the ray towards the new P0. The guard on m == l prevents a division by zero.
void TFormGradient::DragStart(int x, int y) {
  const Pt p0 = P0(), p1 = P1();
  if (!rad) {
    if (Pt{x, y} == p1) return;  // the two points never coincide
    SetP0(x, y);
    return;
  }
  const int e = HandleSize();
  if (std::abs(x - p0.x) <= 2 && std::abs(y - p0.y) <= 2) return;
  if (std::abs(x - p1.x) <= e && std::abs(y - p1.y) <= e) return;
  const double cx = CentreX(), cy = CentreY();
  const double l = std::hypot(p1.x - cx, p1.y - cy), m = std::hypot(x - cx, y - cy);
  if (m == l) return;
  const double nex = m / (m - l);
  if (nex == 0) return;
  ex = nex;
  SetP0(x, y);
  SetP1((cx - x * (1 - ex)) / ex, (cy - y * (1 - ex)) / ex);
}

// This mirrors DragStart with P0 held at distance l. The guard on ex == 1 prevents a division by
// zero in 1 − ex.
void TFormGradient::DragEnd(int x, int y) {
  const Pt p0 = P0(), p1 = P1();
  if (!rad) {
    if (Pt{x, y} == p0) return;
    SetP1(x, y);
    return;
  }
  const int e = HandleSize();
  if (std::abs(x - p1.x) <= 2 && std::abs(y - p1.y) <= 2) return;
  if (std::abs(x - p0.x) <= e && std::abs(y - p0.y) <= e) return;
  const double cx = CentreX(), cy = CentreY();
  const double l = std::hypot(p0.x - cx, p0.y - cy), m = std::hypot(x - cx, y - cy);
  if (m == l) return;
  const double nex = l / (l - m);
  if (nex == 1) return;
  ex = nex;
  SetP1(x, y);
  SetP0((cx - x * ex) / (1 - ex), (cy - y * ex) / (1 - ex));
}

// The linear start places P1 2 pixels above P0 so the points differ. The radial start places P0
// three handle sizes and P1 one handle size down-right of the click, with ex 1.7.
void TFormGradient::StartAt(int x, int y) {
  if (!rad) {
    SetP1(x, y - 2);
    SetP0(x, y);
    return;
  }
  const int e = HandleSize();
  SetP0(x + 3 * e, y + 3 * e);
  SetP1(x + e, y + e);
  ex = 1.7;
}

// Turns both points about the radial centre or the linear midpoint, in whole steps. At 2.6°, a
// linear gradient turns 3 steps of 1°, while a radial one gives 0.65 → 1 step of 4°. When the turn
// rounds to zero steps, nothing changes and the method returns false.
bool TFormGradient::Rotate(Pt previous, Pt current) {
  double px, py;
  if (rad) px = CentreX(), py = CentreY();
  else px = (W * X0 + W * X1) / 2, py = (H * Y0 + H * Y1) / 2;
  px += 0.001;
  const double angle = std::atan2(current.y - py, current.x - px) - std::atan2(previous.y - py, previous.x - px);
  // Steps of 4 degrees for a radial gradient, of 1 degree for a linear one.
  const double perHalfTurn = rad ? 45 : 180;
  const double steps = std::nearbyint(angle / M_PI * perHalfTurn);
  if (steps == 0) return false;
  const double a = steps * M_PI / perHalfTurn, ca = std::cos(a), sa = std::sin(a);
  const auto turn = [&](double x, double y, double& ox, double& oy) {
    ox = px + (x - px) * ca - (y - py) * sa;
    oy = py + (x - px) * sa + (y - py) * ca;
  };
  double x0, y0, x1, y1;
  turn(W * X0, H * Y0, x0, y0);
  turn(W * X1, H * Y1, x1, y1);
  SetP0(x0, y0);
  SetP1(x1, y1);
  return true;
}

// Both points are placed on the vertical through the midpoint, each at P0's distance from it,
// keeping P1 on the side it was on.
void TFormGradient::MakeHorizontal() {
  const Pt m = Mid(), p0 = P0(), p1 = P1();
  const int d = RoundInt(std::hypot(double(m.x - p0.x), double(m.y - p0.y)));
  const int sigma = p1.y < p0.y ? -1 : 1;
  SetP0(m.x, m.y - sigma * d);
  SetP1(m.x, m.y + sigma * d);
}

void TFormGradient::MakeVertical() {
  const Pt m = Mid(), p0 = P0(), p1 = P1();
  const int d = RoundInt(std::hypot(double(m.x - p0.x), double(m.y - p0.y)));
  const int sigma = p1.x < p0.x ? -1 : 1;
  SetP0(m.x - sigma * d, m.y);
  SetP1(m.x + sigma * d, m.y);
}

// Setting ex to 1 − ex keeps the centre fixed, since P1 + (P0 − P1)(1 − ex) equals P0 + (P1 −
// P0)ex.
void TFormGradient::Reverse() {
  std::swap(X0, X1);
  std::swap(Y0, Y1);
  ex = 1 - ex;
}

namespace {
// The test is a strict comparison, so a handle size of 0 never hits.
bool Near(int x, int y, double px, double py, int e) { return std::hypot(x - px, y - py) < e; }
}  // namespace

bool TFormGradient::HitStart(int x, int y) const { return Near(x, y, P0().x, P0().y, HandleSize()); }
bool TFormGradient::HitEnd(int x, int y) const { return Near(x, y, P1().x, P1().y, HandleSize()); }
bool TFormGradient::HitMid(int x, int y) const { return Near(x, y, Mid().x, Mid().y, HandleSize()); }
bool TFormGradient::HitCentre(int x, int y) const { return Near(x, y, Centre().x, Centre().y, HandleSize()); }

}  // namespace kv
