/*
 * Warps a picture by the alignment parameters: y stretch, projective midpoints, keystone,
 * wide-angle, rotation and a radial pincushion, barrel, fish-eye or panorama step. AlignMapper
 * computes the per-picture constants once and maps an output position back to a source position.
 * WarpAlignment enlarges the bitmap by margins, maps every output pixel and samples the source
 * cubically or writes the marker. The new form splits the mapping into column and row terms and
 * hands whole vectors to AlignRows, keeping the same operations in the same order. The file also
 * converts between the window's control values and the parameters.
 */
#include "geometry/Alignment.h"

#include "base/FastRound.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <string>
#include <vector>

#include "base/Parallel.h"
#include "engine/Process.h"
#include "geometry/FormChange.h"
#include "geometry/FormCutting.h"
#include "geometry/AlignRows.h"
#include "geometry/Perspective.h"
#include "geometry/Quad.h"
#include "geometry/Warp.h"

namespace kv {

namespace {

int RoundInt(double v) { return RoundToInt(v); }

// The mapping with its per-picture constants computed once, so that the warp's inner loop is
// plain arithmetic.
class AlignMapper {
 public:
  // e_ is half the larger side; for W = 4000 and He = 3000 it is 2000, and a FishEyeRadiusCorr of
  // 10 makes it 2200. f_ turns the focal length in mm into pixels: a 5000 pixel diagonal with
  // WWmmDist 24 gives about 2778.
  AlignMapper(const TEntzerrParameter& p, int W, int He) : p_(p), W_(W), He_(He) {
    e_ = He < W ? W / 2 : He / 2;
    if (p.FishEyeBoostCount > 0) e_ = RoundInt((p.FishEyeRadiusCorr / 100.0 + 1) * e_);
    f_ = p.WWmmDist * (std::sqrt(double(W) * W + double(He) * He) / 43.2);  // 43.2 mm: the 35 mm diagonal
    yScale_ = p.yxCorr / 100.0;
    // N_ stays 1 unless the panorama form is on. It is then the factor by which the radial step
    // moves a point at half the height, and it scales x in RadialRow.
    if (p.yDist && p.Dist != 0 && He > 0 && e_ > 0) {
      const double M = Boost((He / 2.0) / e_);
      N_ = e_ * M * ((M * M - 1) * p.Dist + 1) / (He / 2.0);
    }
  }

  // Column, Row, MapNewBeforeRadial, RadialRow and AlignRows.cpp all repeat this order of steps.
  // Changing the order here without changing them would make the split form give other pixels.
  void MapNew(double& x, double& y) const {
    y /= yScale_;
    Projective(x, y);
    Keystone(x, y);
    WideAngle(x, y);
    Rotate(x, y);
    Radial(x, y);
  }

  // The new mapping, split where it can be: up to the keystone step x depends on the column
  // alone and y on the row alone, so their terms are computed once per column and per row. The
  // per-pixel operations are those of MapNew, in the same order.
  struct ColumnTerms {
    double x, xTanU, xTanO, right, left;  // right = x / W + 0.5, left = 0.5 - x / W
  };
  struct RowTerms {
    double y, yTanR, yTanL, below, above;  // below = y / He + 0.5, above = 0.5 - y / He
  };
  // ProjectiveX does not read y, so a zero y is enough here.
  ColumnTerms Column(double x) const {
    double y = 0;
    ProjectiveX(x, y);
    return {x, x * p_.TanU, x * p_.TanO, x / W_ + 0.5, 0.5 - x / W_};
  }
  RowTerms Row(double y) const {
    double x = 0;
    y /= yScale_;
    ProjectiveY(x, y);
    return {y, y * p_.TanR, y * p_.TanL, y / He_ + 0.5, 0.5 - y / He_};
  }
  // MapNew up to the radial step.
  void MapNewBeforeRadial(const RowTerms& r, const ColumnTerms& c, double& x, double& y) const {
    // The products group as in Keystone, left to right, so the split form gives the same bits as
    // MapNew.
    y = r.y + c.xTanU * r.below + c.xTanO * r.above;
    x = c.x - r.yTanR * c.right - r.yTanL * c.left;
    WideAngle(x, y);
    Rotate(x, y);
  }

  // The radial step for n points at once. The fish-eye boost (Boost) iterates on each point's
  // own value: done point after point within each iteration,
  // the points' chains of dependent operations overlap instead of running one after the other.
  // scratch holds 3 n values.
  void RadialRow(double* x, double* y, int n, double* scratch) const {
    // Without distortion the points stay where they are. Plan sets radial by the same test.
    if (p_.Dist == 0 || e_ <= 0) return;
    double* r = scratch;
    double* rho = scratch + n;
    double* boosted = scratch + 2 * n;
    for (int i = 0; i < n; ++i) {
      r[i] = std::sqrt(x[i] * x[i] + y[i] * y[i]);
      rho[i] = r[i] / e_;
      boosted[i] = rho[i];
    }
    const double dist = p_.Dist;
    for (int k = 0; k < p_.FishEyeBoostCount; ++k)
      for (int i = 0; i < n; ++i) {
        double v = boosted[i];
        v = v * ((v * v - 1) * dist + 1);
        boosted[i] = v >= 2 ? 2 : v;  // the iteration must not run away
      }
    for (int i = 0; i < n; ++i) {
      // Skips the centre, where r is 0 and the division below would give NaN.
      if (!(rho[i] > 0)) continue;
      const double rb = boosted[i];
      // The length the radial step gives; for e_ = 2000, rb = 0.5 and Dist = 0.1 it is 2000 * 0.5
      // * (-0.75 * 0.1 + 1) = 925.
      const double L = e_ * rb * ((rb * rb - 1) * p_.Dist + 1);
      const double sinT = y[i] / r[i], cosT = x[i] / r[i];
      y[i] = L * sinT;
      // The panorama form scales x by N_, less a share that grows with |x|. It groups as the
      // vector form does with xShrink.
      if (p_.yDist) x[i] = x[i] * (N_ - std::abs(x[i]) * ((N_ - 1) * p_.xDist / 100.0) / e_);
      else x[i] = L * cosT;
    }
  }

  // The constants of the vector form (AlignRows.h); it does not cover the wide-angle step.
  bool HasWideAngle() const { return f_ > 0 && p_.WWDist >= 1 && p_.WWDist <= 3; }
  // x0, dx, y0 and dy are left at their defaults; WarpAlignment fills them.
  AlignRowPlan Plan() const {
    AlignRowPlan plan;
    plan.cos = p_.Cos;
    plan.sin = p_.Sin;
    plan.radial = !(p_.Dist == 0 || e_ <= 0);
    plan.e = e_;
    plan.dist = p_.Dist;
    plan.boostCount = p_.FishEyeBoostCount;
    plan.panorama = p_.yDist;
    plan.n = N_;
    plan.xShrink = (N_ - 1) * p_.xDist / 100.0;
    return plan;
  }

  // The older order: the radial step comes before the keystone and projective steps, and there is
  // no wide-angle step.
  void MapOld(double& x, double& y) const {
    y /= yScale_;
    Radial(x, y);
    Keystone(x, y);
    Projective(x, y);
    Rotate(x, y);
  }

 private:
  // The same iteration as in RadialRow, for the single value N_ needs.
  double Boost(double rho) const {
    if (p_.FishEyeBoostCount <= 0) return rho;
    for (int i = 0; i < p_.FishEyeBoostCount; ++i) {
      rho = rho * ((rho * rho - 1) * p_.Dist + 1);
      if (rho >= 2) rho = 2;  // the iteration must not run away
    }
    return rho;
  }

  // The radial step of one point: the row form's operations for a row of one.
  void Radial(double& x, double& y) const {
    double scratch[3];
    RadialRow(&x, &y, 1, scratch);
  }

  // The inputs are copied first, so both outputs are computed from the values before this step.
  void Keystone(double& x, double& y) const {
    const double xi = x, yi = y;
    y = yi + xi * p_.TanU * (yi / He_ + 0.5) + xi * p_.TanO * (0.5 - yi / He_);
    x = xi - yi * p_.TanR * (xi / W_ + 0.5) - yi * p_.TanL * (0.5 - xi / W_);
  }

  void Projective(double& x, double& y) const {
    ProjectiveY(x, y);
    ProjectiveX(x, y);
  }
  // Skipped when MidY is exactly 0.5. The edges at plus and minus He / 2 stay put while the middle
  // moves: with m = 0.6 and He = 1000, y = 500 gives 500, y = -500 gives -500 and y = 0 gives
  // -100.
  void ProjectiveY(double&, double& y) const {
    if (p_.MidY != 0.5f) {
      const double m = p_.MidY;
      y = m * (2.0 * He_ * y * (1 - m)) / (y * (1 - 2 * m) + He_ / 2.0) - He_ * (m - 0.5);
    }
  }
  void ProjectiveX(double& x, double&) const {
    if (p_.MidX != 0.5f) {
      const double m = p_.MidX;
      x = m * (2.0 * W_ * x * (1 - m)) / (x * (1 - 2 * m) + W_ / 2.0) - W_ * (m - 0.5);
    }
  }

  // Case 1 works along the longer side only, case 2 along the radius and case 3 on both axes
  // separately. With f_ = 2778, x = 1000 becomes about 1046 in case 3.
  void WideAngle(double& x, double& y) const {
    if (f_ <= 0) return;
    switch (p_.WWDist) {
      case 1:
        if (W_ < He_) y = f_ * std::tan(y / f_);
        else x = f_ * std::tan(x / f_);
        break;
      case 2: {
        const double r = std::sqrt(x * x + y * y);
        if (r > 0) {
          const double s = f_ * std::tan(r / f_) / r;
          x *= s;
          y *= s;
        }
        break;
      }
      case 3:
        x = f_ * std::tan(x / f_);
        y = f_ * std::tan(y / f_);
        break;
      default: break;
    }
  }

  void Rotate(double& x, double& y) const {
    const double xi = x, yi = y;
    x = xi * p_.Cos - yi * p_.Sin;
    y = xi * p_.Sin + yi * p_.Cos;
  }

  // The mapper keeps a reference, so the parameters must outlive it.
  const TEntzerrParameter& p_;
  int W_, He_;
  int e_ = 0;
  double f_ = 0, yScale_ = 1, N_ = 1;
};

}  // namespace

// Angles are in radians and are stored as float sines, cosines and tangents. Expand is used only
// for a positive dist. With withMid, the tangent differences move the projective midpoints; TanU =
// 0.1 and TanO = 0 give MidX = 0.52.
void SetAlignment(TEntzerrParameter& p, double angle, double left, double right, double top, double bottom,
                  double dist, bool withMid) {
  p.Sin = static_cast<float>(std::sin(angle));
  p.Cos = static_cast<float>(std::cos(angle));
  p.TanL = static_cast<float>(std::tan(left));
  p.TanR = static_cast<float>(std::tan(right));
  p.TanO = static_cast<float>(std::tan(top));
  p.TanU = static_cast<float>(std::tan(bottom));
  p.Dist = static_cast<float>(dist);
  p.Expand = dist > 0 ? static_cast<float>(8 * dist) : 0.0f;
  if (withMid) {
    p.MidX = (p.TanU - p.TanO) * 0.2f + 0.5f;
    p.MidY = (p.TanL - p.TanR) * 0.2f + 0.5f;
  } else {
    p.MidX = p.MidY = 0.5f;
  }
}

// A horizon off the middle makes the height that the projective and keystone steps see larger:
// DistHorizon 0.7 with height 1000 gives 1400.
int EffectiveHeight(const TEntzerrParameter& p, int height) {
  return RoundInt(std::abs(p.DistHorizon - 0.5) * 2 * height + height);
}

void MapAlignment(const TEntzerrParameter& p, int W, int He, double& x, double& y) {
  AlignMapper(p, W, He).MapNew(x, y);
}

void MapAlignmentOld(const TEntzerrParameter& p, int W, int He, double& x, double& y) {
  AlignMapper(p, W, He).MapOld(x, y);
}

void AlignmentMargins(const TEntzerrParameter& p, int W, int H, int& dx, int& dy) {
  const int cx = W / 2, cy = H / 2;
  dx = RoundInt(std::abs(cx * (p.Cos - 1.0) - cy * double(p.Sin)));
  // The half width, not the half height, enters the stretch term.
  dy = RoundInt(std::abs(cx * double(p.Sin) + cy * (p.Cos - 1.0)) + cx * (p.yxCorr / 100.0 - 1));
  if (p.Expand > 0) {
    dx += RoundInt(W * double(p.Expand));
    dy += RoundInt(H * double(p.Expand));
  }
  // The smaller margin is raised so that the enlarged picture keeps W / H. For W = 4000, H = 3000,
  // dx = 160 and dy = 100, the comparison 133.3 < 160 holds, so dy becomes 120.
  const double a = double(W) / H;
  if (dy * a < dx) dy = RoundInt(dx / a);
  else if (dy * a > dx) dx = RoundInt(dy * a);
}

void WarpAlignment(Bitmap& bitmap, const TEntzerrParameter& p, bool newVersion, TProcess& engine) {
  const int W = bitmap.Width(), H = bitmap.Height();
  if (W < 1 || H < 1) return;
  // yScale_ divides y, so yxCorr must be above 0.
  if (p.yxCorr <= 0 || !std::isfinite(p.Expand) || p.Expand > 10 || !std::isfinite(p.Sin) || !std::isfinite(p.Cos))
    throw FormChangeApplyError("Die Ausrichtung hat unbrauchbare Werte (yxCorr " + std::to_string(p.yxCorr) + ").");
  const int He = EffectiveHeight(p, H);
  int dx = 0, dy = 0;
  AlignmentMargins(p, W, H, dx, dy);
  const double newW = W + 2.0 * dx, newH = H + 2.0 * dy;
  if (newW < 1 || newH < 1 || newW * newH > warp::kMaxWarpPixels)
    throw FormChangeApplyError("Die Ausrichtung ergäbe ein Bild von unbrauchbarer Größe (" +
                               std::to_string(static_cast<long long>(newW)) + " x " +
                               std::to_string(static_cast<long long>(newH)) + ").");
  const Bitmap source = std::move(bitmap);
  bitmap = Bitmap::ForOverwrite(static_cast<int>(newW), static_cast<int>(newH));  // every pixel is set below
  // X0 is the horizontal middle of the new bitmap. Y0 moves down with the horizon: for H = 3000
  // and DistHorizon 0.7 it is dy + 2100.
  const int X0 = (W + 2 * dx) / 2;
  const int Y0 = dy + RoundInt(2 * (H / 2) * double(p.DistHorizon));
  // FishEyeExtract below 100 pulls every output position toward the centre; 65 gives s = 0.65.
  const double s = (p.Dist != 0 && p.FishEyeBoostCount >= 1) ? p.FishEyeExtract / 100.0 : 1.0;
  const AlignMapper mapper(p, W, He);
  const int outWidth = bitmap.Width();
  const CubicCell* cells = &CubicWeights(0, 0);
  // This is the range in which CubicAt's four by four taps lie inside the source.
  auto putAt = [&](float x, float y, uint8_t* out) {
    if (x >= 1 && x <= W - 3 && y >= 1 && y <= H - 3) warp::CubicAt(source, x, y, out, cells);
    else PutMarker(out);
  };
  auto put = [&](double xs, double ys, uint8_t* out) {
    putAt(static_cast<float>(X0 + xs - dx), static_cast<float>(Y0 + ys - dy), out);
  };
  if (newVersion) {
    // The column terms one array each, as the vector form loads them.
    const size_t n = static_cast<size_t>(outWidth);
    // Five arrays of n values laid end to end, computed once and shared by all rows.
    std::vector<double> columnTerms(5 * n);
    const AlignColumns columns{columnTerms.data(), columnTerms.data() + n, columnTerms.data() + 2 * n,
                               columnTerms.data() + 3 * n, columnTerms.data() + 4 * n};
    for (int X = 0; X < outWidth; ++X) {
      const AlignMapper::ColumnTerms c = mapper.Column((X - X0) * s);
      const size_t i = static_cast<size_t>(X);
      columnTerms[i] = c.x, columnTerms[n + i] = c.xTanU, columnTerms[2 * n + i] = c.xTanO;
      columnTerms[3 * n + i] = c.right, columnTerms[4 * n + i] = c.left;
    }
    AlignRowPlan plan = mapper.Plan();
    plan.x0 = X0, plan.dx = dx, plan.y0 = Y0, plan.dy = dy;
    // The vector form has no wide-angle step. When that step is on, done is 0 and every pixel
    // takes the scalar path.
    const bool vector = !mapper.HasWideAngle();
    struct RowBuffers {
      std::vector<double> xs, ys, scratch;
      std::vector<float> xf, yf;
    };
    auto warpRow = [&](int Y, RowBuffers& buffers) {
      std::vector<double>& xs = buffers.xs;
      std::vector<double>& ys = buffers.ys;
      std::vector<float>& xf = buffers.xf;
      std::vector<float>& yf = buffers.yf;
      const AlignMapper::RowTerms row = mapper.Row((Y - Y0) * s);
      const AlignRow terms{row.y, row.yTanR, row.yTanL, row.below, row.above};
      const size_t done = vector ? MapAlignRow(plan, terms, columns, n, xf.data(), yf.data()) : 0;
      // The rest one by one: the same operations in the same order.
      for (size_t X = done; X < n; ++X) {
        const AlignMapper::ColumnTerms c{columns.x[X], columns.xTanU[X], columns.xTanO[X], columns.right[X],
                                         columns.left[X]};
        mapper.MapNewBeforeRadial(row, c, xs[X], ys[X]);
      }
      // Only the rest gets the scalar radial step, because the vector part already did its own.
      mapper.RadialRow(xs.data() + done, ys.data() + done, static_cast<int>(n - done), buffers.scratch.data());
      for (size_t X = done; X < n; ++X) {
        // Grouped as (X0 + x) - dx, as the vector form computes it.
        xf[X] = static_cast<float>(X0 + xs[X] - dx);
        yf[X] = static_cast<float>(Y0 + ys[X] - dy);
      }
      uint8_t* out = bitmap.Row(Y);
      // CubicAlignRow returns how many pixels it wrote; that is 0 where the instruction set lacks
      // the wide form. The rest go four at a time when all four lie inside, else one by one.
      int X = static_cast<int>(CubicAlignRow(source, xf.data(), yf.data(), n, out, cells));
      out += 3 * X;
      for (; X + 4 <= outWidth; X += 4, out += 12) {
        const float* x = xf.data() + X;
        const float* y = yf.data() + X;
        bool inside = true;
        for (int k = 0; k < 4; ++k) inside = inside && x[k] >= 1 && x[k] <= W - 3 && y[k] >= 1 && y[k] <= H - 3;
        if (inside) {
          warp::CubicAt4(source, x, y, out, cells);
          continue;
        }
        for (int k = 0; k < 4; ++k) putAt(x[k], y[k], out + 3 * k);
      }
      for (; X < outWidth; ++X, out += 3) putAt(xf[static_cast<size_t>(X)], yf[static_cast<size_t>(X)], out);
    };
    // The rows in small runs. Each thread starts on a band of its own, so that no two threads
    // write into the same new memory page at once (each would clear it); a thread that is done
    // takes runs from the others' bands, so a core slowed by other work does not hold up the
    // rest. A pixel's bytes do not depend on which thread makes them.
    constexpr int kRunRows = 16;
    // For 1000 rows, runs = 63. With 8 threads, bandStart gives 0, 7, 15, 23, 31, 39, 47, 55 and
    // 63.
    const int outHeight = bitmap.Height(), runs = (outHeight + kRunRows - 1) / kRunRows;
    const int bands = std::min(runs, ThreadCount());
    // The post-increment hands each run of a band to exactly one thread, whichever thread gets
    // there first.
    std::vector<std::atomic<int>> taken(static_cast<size_t>(bands));  // runs taken from each band
    for (auto& t : taken) t = 0;
    auto bandStart = [&](int b) { return static_cast<int>(static_cast<long long>(runs) * b / bands); };
    ParallelRows(0, bands, [&](int own, int) {
      RowBuffers buffers{std::vector<double>(n), std::vector<double>(n), std::vector<double>(3 * n),
                         std::vector<float>(n), std::vector<float>(n)};
      // A call starts at its own band and then visits every band in turn. So every run is done,
      // even if a call covers more than one index.
      for (int visit = 0; visit < bands; ++visit) {
        const int b = (own + visit) % bands;
        for (int run = bandStart(b) + taken[static_cast<size_t>(b)]++; run < bandStart(b + 1);
             run = bandStart(b) + taken[static_cast<size_t>(b)]++)
          for (int Y = run * kRunRows; Y < std::min(outHeight, (run + 1) * kRunRows); ++Y) warpRow(Y, buffers);
      }
    }, 1);
  } else {
    ParallelRows(0, bitmap.Height(), [&](int first, int last) {
      for (int Y = first; Y < last; ++Y) {
        uint8_t* out = bitmap.Row(Y);
        for (int X = 0; X < outWidth; ++X, out += 3) {
          double xs = (X - X0) * s, ys = (Y - Y0) * s;
          mapper.MapOld(xs, ys);
          put(xs, ys, out);
        }
      }
    });
  }
  // The optical centre's offset from the old middle is turned by the rotation and placed around X0
  // and Y0. ShiftCentre gets the old position minus the new one.
  const OpticalCentre& c = engine.Centre();
  const int u = c.x - W / 2, v = c.y - H / 2;
  const int cx = RoundInt(dx + u * double(p.Cos) + X0 + v * double(p.Sin)) - dx;
  const int cy = RoundInt(dy + Y0 - u * double(p.Sin) + v * double(p.Cos)) - dy;
  engine.ShiftCentre(c.x - cx, c.y - cy);
}

bool AutoCropAligned(Bitmap& bitmap, double ratio, TProcess& engine) {
  Rect r;
  // When no clear rectangle is found, the bitmap and the centre stay as they are.
  if (!FindClearRect(bitmap, r, ratio)) return false;
  bitmap = CutRect(bitmap, r);
  engine.ShiftCentre(r.left, r.top);
  return true;
}

int FishEyeExtractFor(float dist) {
  // Only barrel values beyond -0.02 reduce the extract: a dist of -0.12 gives 100 - 65 = 35.
  if (dist < -0.02f) return 100 - RoundInt((std::abs(dist) - 0.02) / 0.1 * 65);
  return 100;
}

// The mode decides the fish-eye, panorama and perspective fields. The wide-angle step is set only
// in normal mode with a nonzero WideAngle, and its button is clamped to 1..3. The control values
// are divided by 500 for the angles and by 1000 for the pincushion.
void AlignmentFromControls(const AlignControls& c, TEntzerrParameter& p) {
  p.FishEyeBoostCount = c.Mode == amFishEye || c.Mode == amPanorama ? 12 : 0;
  p.xDist = c.Mode == amPanorama ? c.xKorr : 0;
  p.DistHorizon = c.Mode == amPanorama ? c.Horizon / 100.0f : 0.5f;
  p.yDist = c.Mode == amPanorama;
  p.PerspWithQuad = c.Mode == amPerspective;
  if (c.Mode == amNormal && c.WideAngle != 0) {
    p.WWDist = static_cast<int16_t>(std::clamp(c.WideAngleButton, 1, 3));
    p.WWmmDist = 35 - c.WideAngle;
  } else {
    p.WWDist = 0;
    p.WWmmDist = 0;
  }
  SetAlignment(p, c.Rotation / 500.0, c.Left / 500.0, c.Right / 500.0, c.Top / 500.0, c.Bottom / 500.0,
               c.Pincushion / 1000.0, !p.yDist);
  p.AutoCut = c.AutoCut;
  // This must follow SetAlignment, because it reads the p.Dist that SetAlignment sets.
  p.FishEyeExtract = FishEyeExtractFor(p.Dist);
  p.yxCorr = c.yx;
}

AlignControls ControlsFromAlignment(const TEntzerrParameter& p, const AlignControls& current, int quadHorzPercent,
                                    int quadVertPercent) {
  AlignControls c = current;
  // Sin is clamped before asin, since a stored float can lie just outside -1..1.
  c.Rotation = RoundInt(std::asin(std::clamp(double(p.Sin), -1.0, 1.0)) * 500);
  c.Left = RoundInt(std::atan(double(p.TanL)) * 500);
  c.Right = RoundInt(std::atan(double(p.TanR)) * 500);
  c.Top = RoundInt(std::atan(double(p.TanO)) * 500);
  c.Bottom = RoundInt(std::atan(double(p.TanU)) * 500);
  c.Pincushion = RoundInt(p.Dist * 1000.0);
  c.xKorr = p.xDist;
  c.Horizon = RoundInt(p.DistHorizon * 100.0);
  c.Mode = amNormal;
  // Later tests override earlier ones: perspective wins over panorama, panorama over fish-eye, and
  // fish-eye over normal.
  if (p.FishEyeBoostCount > 0) c.Mode = amFishEye;
  if (p.yDist) c.Mode = amPanorama;
  if (p.PerspWithQuad) {
    c.Mode = amPerspective;
    c.HorzPercent = quadHorzPercent / 5;
    c.VertPercent = quadVertPercent / 5;
  }
  // An out-of-range WWDist keeps the button from current. WideAngle reverses 35 - WideAngle, so 11
  // gives 24 and then 11 again.
  if (p.WWDist >= 1 && p.WWDist <= 3) c.WideAngleButton = p.WWDist;
  c.WideAngle = p.WWmmDist != 0 ? 35 - p.WWmmDist : 0;
  return c;
}

}  // namespace kv
