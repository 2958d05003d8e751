/*
 * Computes the exposure offset of each of the 64 levels and, per bitmap, where each pixel sits
 * among them: along a vertical band between three rows, or radially from a centre.
 */
#include "engine/Vignette.h"

#include <algorithm>
#include <cmath>

namespace kv {

double VignetteOffset(const VignetteParams& p, int level) {
  const double s = p.strength;
  // Below 0 the curves have no value at the centre (0 raised to a negative power, and 1/0 at
  // -1 for the vertical filter); a profile from a file is held at 0 there.
  const double pr = std::max(0.0, static_cast<double>(p.profile));
  if (p.vertical) {
    const double c = level / 63.0;
    // The sine term bends the curve between d(0) = 0 and d(1) = 1 and vanishes at profile 2.5.
    const double c2 = c + std::sin(M_PI * c) * (pr - 2.5) / (5.0 * (pr + 1.0));
    const double q = std::pow(c, 0.25);
    const double d = c2 * (2.0 * c2 * (1.0 - q) + q);
    return p.invert ? -d * s : d * s;
  }
  if (p.invert) {
    const double f = pr / 7.0;
    // When inverted, only levels up to 63 profile / 7 get an offset, and it falls as cos^4 to
    // nearly 0 at that level.
    if (level / 63.0 > f) return 0.0;
    if (level == 0) return s;  // cos(0) = 1 for every profile, also the flat one (0/0 otherwise)
    return std::pow(std::cos(1.57 * level / (63.0 * f)), 4) * s;
  }
  // At level 63 this is about the full strength; a profile of 0 gives the full strength at every
  // level.
  return std::pow(1.0 - std::cos(1.57 * level / 63.0), pr) * s;
}

namespace {
int RoundInt(double v) { return static_cast<int>(std::nearbyint(v)); }
}  // namespace

VignetteGeometry::VignetteGeometry(const VignetteParams& p, const OpticalCentre& centre, int width,
                                   int height)
    : vertical_(p.vertical),
      upperBand_(p.strength < 0),
      lensCorrection_(p.strength > 0 && !p.invert),
      moved_(p.dislocated),
      invert_(p.invert) {
  if (vertical_) {
    y1_ = RoundInt(height * static_cast<double>(p.vertY1));
    y2_ = RoundInt(height * static_cast<double>(p.vertY2));
    y3_ = RoundInt(height * static_cast<double>(p.vertY3));
    // Keeps the band rows in order and at least 5 rows apart, so Level never divides by zero.
    if (y1_ >= y2_) y1_ = y2_ - 5;
    if (y2_ >= y3_) y3_ = y2_ + 5;
    return;
  }
  if (lensCorrection_) {
    cx_ = centre.x;
    cy_ = centre.y;
    radius_ = RoundInt(centre.halfDiagonal);
  } else {
    cx_ = width / 2;
    cy_ = height / 2;
    // A 640 x 480 bitmap gives centre (320, 240) and radius 400, so its corners reach level 63.
    radius_ = RoundInt(std::sqrt(double(width) * width + double(height) * height) / 2.0);
  }
  if (radius_ <= 0) radius_ = 1;
  mx_ = RoundInt(width * static_cast<double>(p.centreNewX));
  my_ = RoundInt(height * static_cast<double>(p.centreNewY));
}

float VignetteGeometry::Level(int x, int y) const {
  double v;
  if (vertical_) {
    if (upperBand_) v = y >= y2_ ? 0.0 : (y2_ - y) * 63.0 / (y2_ - y1_);
    else v = y <= y2_ ? 0.0 : (y - y2_) * 63.0 / (y3_ - y2_);
  } else {
    const double dx = x - cx_, dy = y - cy_;
    const double d = std::sqrt(dx * dx + dy * dy);
    if (lensCorrection_ || !moved_) {
      v = 63.0 * d / radius_;
    } else {
      const double lx = x - mx_, ly = y - my_;
      const double l = std::sqrt(lx * lx + ly * ly);
      // When not inverted, a moved centre on the bitmap centre gives l = d and the plain 63 d /
      // radius; a denominator at or below 0 gives level 63.
      const double denominator = invert_ ? radius_ + l : l + radius_ - d;
      v = denominator > 0.0 ? 63.0 * l / denominator : 63.0;
    }
  }
  return static_cast<float>(std::clamp(v, 0.0, 63.0));
}

}  // namespace kv
